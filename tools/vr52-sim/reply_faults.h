#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reader_framing.h"

namespace vr52 {

using Bytes = std::vector<std::uint8_t>;

// Ways for one device to misbehave on purpose; several may combine. Noise belongs to the
// line, not to a device (SimOptions).
struct FaultOptions {
    bool badCrc = false;
    std::optional<std::uint8_t> replyAddress{};
    std::optional<std::uint8_t> replyFunction{};
    std::optional<std::size_t> shortLength{};
    std::size_t extraBytes = 0;
    bool silent = false;
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds spacing{0};
    std::optional<std::size_t> hangUpAfter{};

    friend bool operator==(const FaultOptions&, const FaultOptions&) = default;
};

// What goes on the line in answer to one request.
struct ReplyPlan {
    Bytes bytes;                           // empty when nothing is sent
    std::chrono::milliseconds delay{0};    // before the first byte
    std::chrono::milliseconds spacing{0};  // between two bytes
    bool hangUp = false;                   // hang up the line once the bytes are out
    std::string description;               // for the log: "honest" or the faults applied
};

// Builds the bytes to send from the honest reply, a frame of the given framing. hangUpPending
// says whether the one-time hang-up has still to happen. A Modbus TCP reply has its address in
// the unit id and no CRC to refit or spoil (badCrc leaves it alone).
ReplyPlan PlanReply(const Bytes& honest, const FaultOptions& faults, bool hangUpPending,
                    ReaderFraming framing = ReaderFraming::Rtu);

// A fixed pseudo-random byte pattern for noise and extra bytes; the same every run, so that a
// captured log can be compared with a later one.
Bytes NoiseBytes(std::size_t count);

}  // namespace vr52
