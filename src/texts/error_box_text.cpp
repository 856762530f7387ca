#include "texts/error_box_text.h"

namespace vr52 {

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (text.empty()) return text;
    // The last byte of a UTF-8 text is either an ASCII character or the last byte of a
    // multi-byte sequence (0x80 and up), so the last byte alone decides.
    const auto last = static_cast<unsigned char>(text.back());
    if (last > static_cast<unsigned char>('.')) text += '.';
    return text;
}

}  // namespace vr52
