#include "protocol/crc16.h"

namespace vr52 {

std::uint16_t Crc16Step(std::uint16_t crc, std::uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
        const bool carry = (crc & 1U) != 0;
        crc = static_cast<std::uint16_t>(crc >> 1);
        if (carry) crc ^= 0xA001U;
    }
    return crc;
}

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) crc = Crc16Step(crc, bytes[i]);
    return crc;
}

}  // namespace vr52
