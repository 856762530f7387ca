/*
 * Formats into a stack buffer; even "-2147483648" takes just 11 of its 16 characters.
 */
#include "protocol/integer_text.h"

#include <charconv>

namespace vr52 {

std::string IntegerText(std::int32_t value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace vr52
