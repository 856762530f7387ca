#pragma once

// Frames as they are written by hand and as the programs show them: two capital hex digits a
// byte, one space between. Written here on its own, so that a test of the programs' hex text
// does not take its expected value from the code under test.

#include <cstdint>
#include <string>
#include <vector>

namespace vr52::test {

inline std::string FrameText(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace vr52::test
