#pragma once

#include <cstdint>

namespace vr52 {

// The three bytes of a Float24 in their place in the number (byte0 = mantissa bits 15..8,
// byte1 = sign and mantissa bits 22..16, byte2 = biased exponent), as DecodeFloat24 takes them.
struct Float24Bytes {
    std::uint8_t byte0 = 0;
    std::uint8_t byte1 = 0;
    std::uint8_t byte2 = 0;

    friend bool operator==(const Float24Bytes&, const Float24Bytes&) = default;
};

// The Float24 nearest to value (ties to even), that is a single's top 24 bits after rounding
// rather than truncation. Throws std::domain_error for a value that no Float24 stands for
// sensibly: not finite, beyond the largest finite Float24, or non-zero but rounding to zero.
Float24Bytes EncodeFloat24(double value);

}  // namespace vr52
