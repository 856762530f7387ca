#pragma once

#include <cstddef>
#include <cstdint>

namespace vr52 {

// Modbus RTU CRC-16: Width = 16, Poly = 0x8005 reflected (0xA001), Init = 0xFFFF, no final XOR.
// Sent low byte first, which makes the CRC over a whole correct frame 0.
constexpr std::uint16_t Crc16Step(std::uint16_t crc, std::uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
        const bool carry = (crc & 1U) != 0;
        crc = static_cast<std::uint16_t>(crc >> 1);
        if (carry) crc ^= 0xA001U;
    }
    return crc;
}

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count);

}  // namespace vr52
