#include "float24_encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace vr52 {

namespace {

// 15 stored mantissa bits: the last kept bit of a normal number 2^e is worth 2^(e - 15).
constexpr int kMantissaBits = 15;
constexpr int kMinNormalExponent = -126;
// (2 - 2^-15) * 2^127: all mantissa bits set under the largest finite exponent.
const double kLargestFloat24 = std::ldexp(65535.0, 112);

}  // namespace

Float24Bytes EncodeFloat24(double value) {
    if (!std::isfinite(value)) throw std::domain_error("not a finite number");
    const double magnitude = std::fabs(value);
    int exponent = 0;
    std::frexp(magnitude, &exponent);  // magnitude lies in [2^(exponent-1), 2^exponent)
    // Subnormals share the unit of the smallest normal exponent.
    const int unitExponent = std::max(exponent - 1, kMinNormalExponent) - kMantissaBits;
    // Scaling by a power of two is exact, so nearbyint is the only rounding step.
    const double rounded =
        std::ldexp(std::nearbyint(std::ldexp(magnitude, -unitExponent)), unitExponent);
    if (rounded > kLargestFloat24) throw std::domain_error("too large for a Float24");
    if (rounded == 0.0 && magnitude != 0.0) throw std::domain_error("too small for a Float24");

    // Exact: rounded carries at most 16 significant bits within the single's range.
    const auto bits =
        std::bit_cast<std::uint32_t>(static_cast<float>(std::copysign(rounded, value)));
    Float24Bytes bytes;
    bytes.byte0 = static_cast<std::uint8_t>(bits >> 8);
    bytes.byte1 = static_cast<std::uint8_t>(((bits >> 24) & 0x80U) | ((bits >> 16) & 0x7FU));
    bytes.byte2 = static_cast<std::uint8_t>(bits >> 23);
    return bytes;
}

}  // namespace vr52
