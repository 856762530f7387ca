#pragma once

// Checks for the fuzz targets on texts that show another process's words: written apart from
// the code they check, after what its header promises.

#include <cstddef>
#include <string_view>

namespace vr52::fuzz {

// The next whole UTF-8 character of `text` in its shortest form, at most U+10FFFF and no
// surrogate: its length, 0 when the text does not begin with one.
inline std::size_t Utf8Length(std::string_view text, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Valid UTF-8 without a character that steers a terminal or the text's direction or breaks
// its line: C0, DEL, C1, U+061C, U+200E, U+200F, U+2028 to U+202E, U+2066 to U+2069.
inline bool Showable(std::string_view text) {
    while (!text.empty()) {
        char32_t code = 0;
        const std::size_t length = Utf8Length(text, code);
        if (length == 0) return false;
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E ||
            code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
            (code >= 0x2066 && code <= 0x2069)) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

}  // namespace vr52::fuzz
