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

// `head` then `tail`. Built into a reserved vector: appending to a vector made from a list of
// bytes draws a false -Warray-bounds from GCC 12 at -O3.
inline std::vector<std::uint8_t> Joined(const std::vector<std::uint8_t>& head,
                                        const std::vector<std::uint8_t>& tail) {
    std::vector<std::uint8_t> joined;
    joined.reserve(head.size() + tail.size());
    joined.insert(joined.end(), head.begin(), head.end());
    joined.insert(joined.end(), tail.begin(), tail.end());
    return joined;
}

}  // namespace vr52::test
