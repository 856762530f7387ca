#include "protocol/shortest_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "protocol/float24.h"

namespace vr52::test {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Digits from an independent search (Python's repr of the single widened to a double, the
// fewest significant digits that float() reads back as that double), laid out plain or with an
// exponent, whichever is shorter, plain on a tie.
TEST(ShortestTextTest, FewestDigitsThatReadBackAsTheSameDouble) {
    struct Row {
        float value;
        const char* text;
    };
    const Row rows[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},  // the sign of a zero is part of the value a program reads back
        {1.0f, "1"},
        {50.0f, "50"},
        {1.5f, "1.5"},
        {-20.25f, "-20.25"},
        // Not "0.1": a double reader would take that for 0.1000000000000000055…
        {0.1f, "0.10000000149011612"},
        {0.09999847412109375f, "0.09999847412109375"},  // the Float24 below 0.1, exact
        {21.53f, "21.530000686645508"},
        {1234.5678f, "1234.5677490234375"},
        {123456.703125f, "123456.703125"},
        {12345678.0f, "12345678"},
        {1e7f, "1e+07"},
        // Plain is a character shorter than 1.0000000200408773e+20, and an integer is written
        // whole.
        {1e20f, "100000002004087734272"},
        {0.0001f, "9.999999747378752e-05"},
        {std::numeric_limits<float>::max(), "3.4028234663852886e+38"},
        {std::numeric_limits<float>::min(), "1.1754943508222875e-38"},
        {0x1p-141f, "3.587324068671532e-43"},  // the smallest magnitude a Float24 gives
        {(0x1p23f - 256.0f) * 0x1p-149f, "1.1754584775816008e-38"},  // its largest subnormal
        {(2.0f - 0x1p-15f) * 0x1p127f, "3.4027717462407993e+38"},    // its largest finite
        {std::numeric_limits<float>::denorm_min(), "1.401298464324817e-45"},
        {kInf, "INF"},
        {-kInf, "-INF"},
        {kNaN, "NAN"},
        {-kNaN, "NAN"},  // as the window shows it: a NaN's sign bit means nothing
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ShortestText(row.value), row.text);
    }
}

// Every finite value a Float24 can decode to (a stride through all of them) comes back bit for
// bit as a double through the C library's reading of its text, and the text never takes the
// user's comma.
TEST(ShortestTextTest, EveryFloat24ValueReadsBackAsTheSameDouble) {
    int checked = 0;
    for (std::uint32_t pattern = 0; pattern < (1u << 24); pattern += 251) {
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(pattern),
                                       static_cast<std::uint8_t>(pattern >> 8),
                                       static_cast<std::uint8_t>(pattern >> 16)};
        if (bytes[2] == 0xFF) continue;  // infinities and NaNs have no number text
        const float value = DecodeFloat24(bytes[0], bytes[1], bytes[2]);
        const std::string text = ShortestText(value);
        ASSERT_EQ(text.find(','), std::string::npos) << text;
        const double back = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back),
                  std::bit_cast<std::uint64_t>(static_cast<double>(value)))
            << text;
        ++checked;
    }
    EXPECT_GT(checked, 60000);
}

}  // namespace
}  // namespace vr52::test
