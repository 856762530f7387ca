/*
 * Writes each byte high nibble first into one string; an empty span gives an empty string.
 */
#include "protocol/hex_text.h"

namespace vr52 {

std::string HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Room for separators too.
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0FU];
    }
    return text;
}

}  // namespace vr52
