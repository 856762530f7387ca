// Bytes as hex text, the way frames are written in logs and by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "protocol/hex_text.h"

namespace vr52::test {
namespace {

TEST(HexText, SpacesBytesAndWritesNoSpaceAtEitherEnd) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    const std::vector<Case> cases{
        {{}, ""},
        {{0x00}, "00"},
        {{0x01, 0x03, 0x14}, "01 03 14"},
        {{0xAB, 0x0F, 0xF0}, "AB 0F F0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexText(c.bytes), c.text);
    }
}

// Every byte value against the C library's own "%02X".
TEST(HexText, EveryByteAsTheCLibraryWritesIt) {
    for (int value = 0; value <= 0xFF; ++value) {
        char expected[3];
        std::snprintf(expected, sizeof expected, "%02X", value);
        const std::uint8_t byte = static_cast<std::uint8_t>(value);
        EXPECT_EQ(HexText(std::span<const std::uint8_t>(&byte, 1)), expected);
    }
}

}  // namespace
}  // namespace vr52::test
