// Encoding values into Float24. Expected bytes are the manual's decode examples read
// backwards, and rounding cases worked out by hand from the 15 stored mantissa bits.
#include "float24_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "protocol/float24.h"

namespace vr52::test {
namespace {

struct EncodeCase {
    const char* name;
    double value;
    Float24Bytes expected;
};

const EncodeCase kExact[] = {
    {"12", 12.0, {0x00, 0x40, 0x82}},
    {"-90.03515625", -90.03515625, {0x12, 0xB4, 0x85}},
    {"one", 1.0, {0x00, 0x00, 0x7F}},
    {"one plus 2^-15", 1.0 + std::ldexp(1.0, -15), {0x01, 0x00, 0x7F}},
    {"zero", 0.0, {0x00, 0x00, 0x00}},
    {"negative zero", -0.0, {0x00, 0x80, 0x00}},
    {"smallest subnormal", std::ldexp(1.0, -141), {0x01, 0x00, 0x00}},
    {"largest subnormal", std::ldexp(std::ldexp(1.0, 23) - 256, -149), {0xFF, 0x7F, 0x00}},
    {"smallest normal", std::ldexp(1.0, -126), {0x00, 0x00, 0x01}},
    {"largest finite", std::ldexp(2.0 - std::ldexp(1.0, -15), 127), {0xFF, 0x7F, 0xFE}},
    {"reference flow", 0.09999847412109375, {0xCC, 0x4C, 0x7B}},
    {"reference temperature", -20.25, {0x00, 0xA2, 0x83}},
    {"reference pressure", 1.5, {0x00, 0x40, 0x7F}},
    {"reference frequency", 50.0, {0x00, 0x48, 0x84}},
};

// The single nearest to 0.1 is 0x3DCCCCCD; its dropped byte CD is above half, so the
// nearest Float24 is 3D CC CD, not the truncated 3D CC CC.
const EncodeCase kRounded[] = {
    {"0.1 rounds up", 0.1, {0xCD, 0x4C, 0x7B}},
    {"tie goes to even, down", 1.0 + std::ldexp(1.0, -16), {0x00, 0x00, 0x7F}},
    {"tie goes to even, up", 1.0 + 3 * std::ldexp(1.0, -16), {0x02, 0x00, 0x7F}},
    {"just above a tie", 1.0 + std::ldexp(1.0, -16) + std::ldexp(1.0, -40), {0x01, 0x00, 0x7F}},
    {"just below a tie", 1.0 + 3 * std::ldexp(1.0, -16) - std::ldexp(1.0, -40), {0x01, 0x00, 0x7F}},
    {"carry into the exponent", 2.0 - std::ldexp(1.0, -16), {0x00, 0x00, 0x80}},
    {"negative rounds by magnitude",
     -(1.0 + std::ldexp(1.0, -16) + std::ldexp(1.0, -40)),
     {0x01, 0x80, 0x7F}},
    {"subnormal tie to even", std::ldexp(1.5, -141), {0x02, 0x00, 0x00}},
    {"subnormal rounds into normal",
     std::ldexp(std::ldexp(1.0, 15) - 0.5, -141),
     {0x00, 0x00, 0x01}},
    {"just above half the smallest", std::ldexp(1.0001, -142), {0x01, 0x00, 0x00}},
    {"below the overflow tie",
     std::ldexp(2.0 - std::ldexp(1.0, -16) - std::ldexp(1.0, -30), 127),
     {0xFF, 0x7F, 0xFE}},
};

void PrintTo(const EncodeCase& c, std::ostream* out) {
    *out << c.name;
}

class EncodeFloat24Test : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeFloat24Test, GivesTheNearestFloat24) {
    const EncodeCase& c = GetParam();
    const Float24Bytes bytes = EncodeFloat24(c.value);
    EXPECT_EQ(bytes.byte0, c.expected.byte0);
    EXPECT_EQ(bytes.byte1, c.expected.byte1);
    EXPECT_EQ(bytes.byte2, c.expected.byte2);
}

std::string CaseName(const ::testing::TestParamInfo<EncodeCase>& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Exact, EncodeFloat24Test, ::testing::ValuesIn(kExact), CaseName);
INSTANTIATE_TEST_SUITE_P(Rounded, EncodeFloat24Test, ::testing::ValuesIn(kRounded), CaseName);

TEST(EncodeFloat24Refuses, ValuesNoFloat24StandsFor) {
    const struct {
        double value;
        const char* why;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "not a finite number"},
        {std::numeric_limits<double>::infinity(), "not a finite number"},
        {-std::numeric_limits<double>::infinity(), "not a finite number"},
        // Halfway to 2^128 rounds to even, which is past the largest exponent.
        {std::ldexp(2.0 - std::ldexp(1.0, -16), 127), "too large for a Float24"},
        {-static_cast<double>(std::numeric_limits<float>::max()), "too large for a Float24"},
        {1e39, "too large for a Float24"},
        // Exactly half the smallest subnormal rounds to even, which is zero.
        {std::ldexp(1.0, -142), "too small for a Float24"},
        {-1e-50, "too small for a Float24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        try {
            EncodeFloat24(c.value);
            ADD_FAILURE() << "accepted";
        } catch (const std::domain_error& e) {
            EXPECT_STREQ(e.what(), c.why);
        }
    }
}

// Against the protocol's own decoder: across the whole range, the encoded value is never
// farther from the input than the Float24 on either side of it.
TEST(EncodeFloat24Decoded, IsNearerThanEitherNeighbour) {
    std::mt19937_64 random(20240601);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-140, 126);
    for (int i = 0; i < 20000; ++i) {
        const int e = exponent(random);
        const double value = (i % 2 == 0 ? 1 : -1) * std::ldexp(mantissa(random), e);
        const Float24Bytes bytes = EncodeFloat24(value);
        const double decoded = DecodeFloat24(bytes.byte0, bytes.byte1, bytes.byte2);
        const double unit = std::ldexp(1.0, std::max(e, -126) - 15);
        const double error = std::fabs(decoded - value);
        ASSERT_LE(error, unit / 2) << value;
        ASSERT_EQ(std::signbit(decoded), std::signbit(value)) << value;
    }
}

}  // namespace
}  // namespace vr52::test
