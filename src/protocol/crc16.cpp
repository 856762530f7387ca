#include "protocol/crc16.h"

#include <array>

namespace vr52 {
namespace {

// Crc16Step of every byte from a zero CRC: the whole frame then costs one lookup per byte,
// which matters when the decode tool checks millions of captured frames.
constexpr std::array<std::uint16_t, 256> kStepTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = Crc16Step(0, static_cast<std::uint8_t>(i));
    }
    return table;
}();

}  // namespace

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        // Same as Crc16Step(crc, bytes[i]): the low byte picks the table entry, the high byte
        // only shifts down.
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kStepTable[(crc ^ bytes[i]) & 0xFFU]);
    }
    return crc;
}

}  // namespace vr52
