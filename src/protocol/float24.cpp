#include "protocol/float24.h"

#include <bit>

#include "protocol/errors.h"

namespace vr52 {

float DecodeFloat24(std::uint8_t byte0, std::uint8_t byte1, std::uint8_t byte2) {
    const std::uint32_t bits = (std::uint32_t{byte1 & 0x80U} << 24) | (std::uint32_t{byte2} << 23) |
                               (std::uint32_t{byte1 & 0x7FU} << 16) | (std::uint32_t{byte0} << 8);
    const bool quietBit = (byte1 & 0x40U) != 0;
    const bool mantissaNonZero = (bits & 0x007FFFFFU) != 0;
    // An unmasked invalid-operation trap is what a signalling NaN meets when loaded.
    if (byte2 == 0xFF && mantissaNonZero && !quietBit) throw EInvalidOp();
    return std::bit_cast<float>(bits);
}

}  // namespace vr52
