/*
 * Turns one honest reply into what goes on the reader's line, by applying the configured faults to
 * a copy of it. The steps build on each other: address and function are replaced and the CRC
 * refitted, then the CRC may be spoiled, and only after that is the frame cut, extended and cut
 * again for a hang-up. Nothing is kept between calls, so the caller has to say whether the hang-up
 * is still due.
 */
#include "reply_faults.h"

#include <algorithm>

#include "protocol/crc16.h"
#include "protocol/modbus_tcp_frame.h"
#include "rtu_frames.h"

namespace vr52 {

namespace {

// The CRC goes low byte first, as RTU sends it. The frame must hold at least kCrcSize bytes, or
// the subtraction wraps round.
void RefitCrc(Bytes& frame) {
    const std::size_t body = frame.size() - kCrcSize;
    const std::uint16_t crc = Crc16(frame.data(), body);
    frame[body] = static_cast<std::uint8_t>(crc & 0xFFU);
    frame[body + 1] = static_cast<std::uint8_t>(crc >> 8);
}

void Describe(std::string& description, const std::string& part) {
    if (!description.empty()) description += ", ";
    description += part;
}

}  // namespace

ReplyPlan PlanReply(const Bytes& honest, const FaultOptions& faults, bool hangUpPending,
                    ReaderFraming framing) {
    const bool rtu = framing == ReaderFraming::Rtu;
    ReplyPlan plan;
    plan.delay = faults.delay;
    plan.spacing = faults.spacing;
    if (faults.silent) {
        plan.description = "silent";
        return plan;
    }
    plan.bytes = honest;
    Bytes& bytes = plan.bytes;
    std::string& what = plan.description;

    // Where the address (or unit id) and the function stand. A frame too short to hold them
    // (and an RTU frame's CRC) is passed on untouched.
    const std::size_t addressAt = rtu ? 0 : kMbapHeaderBytes - 1;
    const bool whole = bytes.size() > (rtu ? kCrcSize + 1 : kMbapHeaderBytes);
    if (whole && (faults.replyAddress || faults.replyFunction)) {
        if (faults.replyAddress) {
            bytes[addressAt] = *faults.replyAddress;
            Describe(what, (rtu ? "reply address " : "reply unit id ") +
                               std::to_string(bytes[addressAt]));
        }
        if (faults.replyFunction) {
            bytes[addressAt + 1] = *faults.replyFunction;
            Describe(what, "reply function " + std::to_string(bytes[addressAt + 1]));
        }
        if (rtu) RefitCrc(bytes);
    }
    if (rtu && whole && faults.badCrc) {
        bytes[bytes.size() - 2] ^= 0xFFU;
        bytes[bytes.size() - 1] ^= 0xFFU;
        Describe(what, "bad CRC");
    }
    if (faults.shortLength && *faults.shortLength < bytes.size()) {
        bytes.resize(*faults.shortLength);
        Describe(what, "short, " + std::to_string(bytes.size()) + " bytes");
    }
    if (faults.extraBytes > 0) {
        const Bytes extra = NoiseBytes(faults.extraBytes);
        bytes.insert(bytes.end(), extra.begin(), extra.end());
        Describe(what, std::to_string(extra.size()) + " extra bytes");
    }
    // The cut counts what the steps above left: a 25-byte reply with shortLength 10, extraBytes 5
    // and hangUpAfter 12 sends 10 reply bytes and 2 extra ones. With 0 the bytes are empty but
    // hangUp is still set.
    if (hangUpPending && faults.hangUpAfter) {
        bytes.resize(std::min(bytes.size(), *faults.hangUpAfter));
        plan.hangUp = true;
        Describe(what, "hang-up after " + std::to_string(bytes.size()) + " bytes");
    }
    if (faults.delay.count() > 0)
        Describe(what, "delay " + std::to_string(faults.delay.count()) + " ms");
    if (faults.spacing.count() > 0) {
        Describe(what, "spacing " + std::to_string(faults.spacing.count()) + " ms");
    }
    if (what.empty()) what = "honest";
    return plan;
}

Bytes NoiseBytes(std::size_t count) {
    // A byte-wide linear congruential sequence: full period, no runs of equal bytes.
    Bytes bytes(count);
    std::uint8_t state = 0x5A;
    for (auto& byte : bytes) {
        // The cast keeps the low 8 bits: 0x5A gives 509, so the first byte is 0xFD, and the next
        // is 0x2C.
        state = static_cast<std::uint8_t>(state * 5U + 0x3BU);
        byte = state;
    }
    return bytes;
}

}  // namespace vr52
