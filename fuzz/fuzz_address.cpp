// Any bytes as the address field's text: StrToInt either gives an integer that the text really
// denotes or fails with exactly its one message, and the rules for spaces and trailing
// characters hold.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/address_text.h"
#include "protocol/errors.h"
#include "protocol/integer_text.h"

namespace {

void Check(bool ok, const char* what, std::string_view text) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s for a text of %zu bytes\n", what, text.size());
    std::abort();
}

// The value, or nothing when StrToInt rejects the text with the right message.
std::optional<std::int32_t> Convert(std::string_view text) {
    try {
        return vr52::StrToInt(text);
    } catch (const vr52::EConvertError& error) {
        const std::string expected = "'" + std::string(text) + "' is not a valid integer value";
        Check(error.Message() == expected, "error message", text);
        return std::nullopt;
    }
}

// A decimal text (after the leading spaces) written the canonical way: no "+", no leading
// zeros, no "-" on zero. Empty when the text is not decimal.
std::string CanonicalDecimal(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return {};
    for (const char c : text) {
        if (c < '0' || c > '9') return {};
    }
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size() - 1));
    return (negative && text != "0" ? "-" : "") + std::string(text);
}

std::string HexText(std::int32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "$%08X", static_cast<unsigned>(value));
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> value = Convert(text);

    // Leading spaces are skipped; anything after the number, a space included, is an error.
    Check(Convert(" " + std::string(text)) == value, "a leading space changed the result", text);
    Check(!Convert(std::string(text) + " ").has_value(), "a trailing space was accepted", text);
    Check(!Convert(std::string(text) + "g").has_value(), "a trailing letter was accepted", text);

    if (!value.has_value()) return 0;

    const std::string canonical = CanonicalDecimal(text);
    if (!canonical.empty()) {
        Check(vr52::IntegerText(*value) == canonical, "decimal text does not round-trip", text);
    }
    Check(Convert(vr52::IntegerText(*value)) == value, "IntegerText does not convert back", text);
    Check(Convert(HexText(*value)) == value, "hexadecimal text does not convert back", text);
    return 0;
}
