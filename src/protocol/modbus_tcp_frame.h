#pragma once

// Modbus TCP frames, for a gateway that puts the meter's RTU requests on its serial bus: the
// MBAP header (transaction id, protocol id 0, the length of what follows, the unit id), then
// the PDU (function and data) without a CRC, TCP having its own check.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vr52 {

// Transaction id, protocol id and length, two bytes each, high byte first; the unit id.
inline constexpr std::size_t kMbapHeaderBytes = 7;
// A serial line's frame is at most 256 bytes: the address and the CRC leave 253 for the PDU.
inline constexpr std::size_t kMaxPduBytes = 253;
inline constexpr std::size_t kMaxModbusTcpFrameBytes = kMbapHeaderBytes + kMaxPduBytes;
// An RTU frame: address, PDU, CRC.
inline constexpr std::size_t kMinRtuFrameBytes = 1 + 1 + 2;  // a PDU has its function at least
inline constexpr std::size_t kMaxRtuFrameBytes = 1 + kMaxPduBytes + 2;

// The Modbus TCP frame that carries the RTU frame `rtu` (address, PDU, CRC low byte first) as
// transaction `transactionId`: the address becomes the unit id, the CRC is dropped. nullopt
// when `rtu` is no RTU frame: too short or too long, or its CRC does not fit.
std::optional<std::vector<std::uint8_t>> ModbusTcpFromRtu(std::span<const std::uint8_t> rtu,
                                                          std::uint16_t transactionId);

// What the bytes at the front of a received stream say of the frame that starts there.
enum class ModbusTcpHeader {
    Incomplete,  // fewer bytes than a header: wait for more
    Complete,    // a header of Modbus TCP: the frame is `bytes` long
    NotModbus,   // a protocol id other than 0
    NoPdu,       // a length that leaves no function code after the unit id
    PduTooLong,  // a length beyond the largest Modbus PDU
};

struct ModbusTcpFrameSize {
    ModbusTcpHeader header = ModbusTcpHeader::Incomplete;
    std::size_t bytes = 0;  // Complete: the whole frame's, header included
};

// How long the frame at the front of `received` is, once its header has come. A header that
// is refused leaves the stream without a way to find the next frame.
ModbusTcpFrameSize ModbusTcpFrameLength(std::span<const std::uint8_t> received);

// The transaction id of the frame that starts `frame` (at least its first two bytes).
std::uint16_t ModbusTcpTransactionId(std::span<const std::uint8_t> frame);

// The RTU frame that a serial line would have carried for the whole Modbus TCP frame `frame`:
// the unit id as address, the PDU, the CRC that fits. nullopt when `frame` is not one whole
// frame as ModbusTcpFrameLength measures it.
std::optional<std::vector<std::uint8_t>> RtuFromModbusTcp(std::span<const std::uint8_t> frame);

}  // namespace vr52
