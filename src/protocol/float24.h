#pragma once

#include <cstdint>

namespace vr52 {

// A 3-byte float: an IEEE single without its lowest 8 mantissa bits. Bytes are given in
// their place in the number: byte0 = mantissa bits 15..8, byte1 = sign and mantissa
// bits 22..16, byte2 = biased exponent. Throws EInvalidOp for a signalling NaN.
float DecodeFloat24(std::uint8_t byte0, std::uint8_t byte1, std::uint8_t byte2);

}  // namespace vr52
