#pragma once

#include <cstdint>
#include <string_view>

namespace vr52 {

// The address field's text to a signed 32-bit integer: leading spaces, then decimal with an
// optional sign, or hexadecimal after "$", "x", "X", "0x" or "0X" (at most 8 significant
// digits, taken as two's complement); nothing may follow. Anything else throws EConvertError
// "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

}  // namespace vr52
