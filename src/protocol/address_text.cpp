#include "protocol/address_text.h"

#include <string>

#include "protocol/errors.h"

namespace vr52 {
namespace {

[[noreturn]] void ThrowNotAnInteger(std::string_view text) {
    // The text is data: it is concatenated, never used as a format.
    std::string message;
    message.reserve(text.size() + 32);
    message += '\'';
    message += text;
    message += "' is not a valid integer value";
    throw EConvertError(message);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    const std::string_view rest = text.substr(pos);

    std::size_t hexStart = 0;
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
        hexStart = 1;
    } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
        hexStart = 2;
    }

    if (hexStart != 0) {
        const std::string_view digits = rest.substr(hexStart);
        if (digits.empty()) ThrowNotAnInteger(text);
        std::uint32_t value = 0;
        int significant = 0;
        for (const char c : digits) {
            const int digit = HexDigitValue(c);
            if (digit < 0) ThrowNotAnInteger(text);
            if (significant > 0 || digit != 0) ++significant;
            if (significant > 8) ThrowNotAnInteger(text);
            value = (value << 4) | static_cast<std::uint32_t>(digit);
        }
        return static_cast<std::int32_t>(value);
    }

    std::size_t i = 0;
    bool negative = false;
    if (i < rest.size() && (rest[i] == '-' || rest[i] == '+')) {
        negative = rest[i] == '-';
        ++i;
    }
    if (i == rest.size()) ThrowNotAnInteger(text);
    // Magnitude of -2^31; checked digit by digit so that any length of text stays in range.
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c < '0' || c > '9') ThrowNotAnInteger(text);
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > kLimit) ThrowNotAnInteger(text);
    }
    if (!negative && magnitude == kLimit) ThrowNotAnInteger(text);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace vr52
