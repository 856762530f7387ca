#pragma once

#include <cstddef>
#include <cstdint>

namespace vr52 {

// Modbus RTU CRC-16: Width = 16, Poly = 0x8005 reflected (0xA001), Init = 0xFFFF, no final XOR.
// Sent low byte first, which makes the CRC over a whole correct frame 0.
std::uint16_t Crc16Step(std::uint16_t crc, std::uint8_t byte);
std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count);

}  // namespace vr52
