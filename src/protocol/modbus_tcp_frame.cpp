/*
 * Turns a serial line's RTU frames into Modbus TCP frames and back, keeping no state between
 * calls. Going out, the CRC is checked and dropped; coming back, ModbusTcpFrameLength measures the
 * header first and a new CRC is computed. Both directions leave the PDU bytes unchanged.
 */
#include "protocol/modbus_tcp_frame.h"

#include "protocol/crc16.h"

namespace vr52 {
namespace {

// Where the header's fields stand.
constexpr std::size_t kProtocolAt = 2;
constexpr std::size_t kLengthAt = 4;
constexpr std::size_t kUnitAt = 6;
// The length counts the unit id and the PDU.
constexpr std::size_t kUnitBytes = 1;

// Checks no bounds: the caller must make sure that at + 1 lies inside `bytes`.
std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void PutWord(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFFU));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ModbusTcpFromRtu(std::span<const std::uint8_t> rtu,
                                                          std::uint16_t transactionId) {
    if (rtu.size() < kMinRtuFrameBytes || rtu.size() > kMaxRtuFrameBytes) return std::nullopt;
    // Run over a frame with its own CRC, low byte first, the sum comes out as 0.
    if (Crc16(rtu.data(), rtu.size()) != 0) return std::nullopt;
    // The size check above keeps this subtraction from wrapping; an 8-byte request leaves a 5-byte
    // PDU.
    const std::span<const std::uint8_t> pdu = rtu.subspan(1, rtu.size() - 3);
    std::vector<std::uint8_t> frame;
    frame.reserve(kMbapHeaderBytes + pdu.size());
    PutWord(frame, transactionId);
    PutWord(frame, 0);  // Modbus
    // At most 254, so the cast loses nothing.
    PutWord(frame, static_cast<std::uint16_t>(kUnitBytes + pdu.size()));
    frame.push_back(rtu[0]);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return frame;
}

ModbusTcpFrameSize ModbusTcpFrameLength(std::span<const std::uint8_t> received) {
    if (received.size() < kMbapHeaderBytes) return {};
    if (Word(received, kProtocolAt) != 0) return {ModbusTcpHeader::NotModbus};
    // A 5-byte PDU has length 6, so its frame takes 6 + 6 = 12 bytes.
    const std::size_t length = Word(received, kLengthAt);
    if (length < kUnitBytes + 1) return {ModbusTcpHeader::NoPdu};
    if (length > kUnitBytes + kMaxPduBytes) return {ModbusTcpHeader::PduTooLong};
    // The length starts counting at the unit id, the header's last byte.
    return {ModbusTcpHeader::Complete, kUnitAt + length};
}

std::uint16_t ModbusTcpTransactionId(std::span<const std::uint8_t> frame) {
    return Word(frame, 0);
}

std::optional<std::vector<std::uint8_t>> RtuFromModbusTcp(std::span<const std::uint8_t> frame) {
    const ModbusTcpFrameSize size = ModbusTcpFrameLength(frame);
    // Trailing bytes are refused like missing ones.
    if (size.header != ModbusTcpHeader::Complete || size.bytes != frame.size()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> rtu(frame.begin() + kUnitAt, frame.end());
    const std::uint16_t crc = Crc16(rtu.data(), rtu.size());
    rtu.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
    rtu.push_back(static_cast<std::uint8_t>(crc >> 8));
    return rtu;
}

}  // namespace vr52
