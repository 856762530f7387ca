#include "hex_input.h"

#include <cstdio>

namespace vr52 {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string Describe(char c) {
    char text[16];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7F) {
        std::snprintf(text, sizeof text, "'%c'", c);
    } else {
        std::snprintf(text, sizeof text, "byte 0x%02X", byte);
    }
    return text;
}

}  // namespace

bool IsBlankLine(std::string_view line) {
    for (const char c : line) {
        if (!IsBlank(c)) return false;
    }
    return true;
}

bool ParseHexReply(std::string_view text, ReadReply& reply, std::string& error) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        const int high = HexValue(text[i]);
        if (high < 0) {
            error = "column " + std::to_string(i + 1) + ": " + Describe(text[i]) +
                    " is not a hexadecimal digit";
            return false;
        }
        if (i + 1 >= text.size() || IsBlank(text[i + 1])) {
            error = "column " + std::to_string(i + 1) + ": a byte needs two hexadecimal digits";
            return false;
        }
        const int low = HexValue(text[i + 1]);
        if (low < 0) {
            error = "column " + std::to_string(i + 2) + ": " + Describe(text[i + 1]) +
                    " is not a hexadecimal digit";
            return false;
        }
        if (count == reply.size()) {
            error = "more than " + std::to_string(reply.size()) + " bytes; a reply has exactly " +
                    std::to_string(reply.size());
            return false;
        }
        reply[count++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    if (count != reply.size()) {
        error = std::to_string(count) + (count == 1 ? " byte" : " bytes") +
                "; a reply has exactly " + std::to_string(reply.size());
        return false;
    }
    return true;
}

}  // namespace vr52
