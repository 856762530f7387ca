#include "protocol/float_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vr52::test {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---------------------------------------------------------------------------------------------
// Worked examples: the value, where it is printed in full the exact single it stands for (so a
// wrong literal cannot slip through), and the texts of both forms with "." as the separator.

struct Example {
    const char* name;
    float value;
    double exact;  // 0 when only its leading digits are listed
    const char* fixed;
    const char* general;
};

const Example kExamples[] = {
    {"0", 0.0f, 0, "0.000", "0"},
    {"-0", -0.0f, 0, "0.000", "0"},
    {"1", 1.0f, 1, "1.000", "1"},
    {"100", 100.0f, 100, "100.000", "100"},
    {"0.5", 0.5f, 0.5, "0.500", "0.5"},
    {"-12.5", -12.5f, -12.5, "-12.500", "-12.5"},
    {"0.1", 0.1f, 0.100000001490116119384765625, "0.100", "0.1"},
    {"21.53", 21.53f, 0, "21.530", "21.53"},
    {"1234.5678", 1234.5678f, 1234.5677490234375, "1234.568", "1234.568"},
    {"0.0625", 0.0625f, 0.0625, "0.063", "0.0625"},
    {"-0.0625", -0.0625f, -0.0625, "-0.063", "-0.0625"},
    {"0.0005", 0.0005f, 0, "0.001", "0.0005"},
    {"-0.0005", -0.0005f, 0, "-0.001", "-0.0005"},
    {"0.0004999", 0.0004999f, 0, "0.000", "0.0004999"},
    {"-0.0004999", -0.0004999f, 0, "0.000", "-0.0004999"},
    {"0.0095", 0.0095f, 0.009499999694526195526123046875, "0.009", "0.0095"},
    {"99.9995", 99.9995f, 99.9994964599609375, "99.999", "99.9995"},
    {"9.9999995", 9.9999995f, 9.99999904632568359375, "10.000", "9.999999"},
    {"12345.0625", 12345.0625f, 12345.0625, "12345.060", "12345.06"},
    {"123456.7", 123456.7f, 123456.703125, "123456.700", "123456.7"},
    {"999999.94", 999999.94f, 999999.9375, "999999.900", "999999.9"},
    {"1234567.5", 1234567.5f, 1234567.5, "1234568.000", "1234568"},
    {"9999999", 9999999.0f, 9999999, "9999999.000", "9999999"},
    {"12345678", 12345678.0f, 12345678, "1.234568E7", "1.234568E7"},
    {"10000000", 10000000.0f, 10000000, "1E7", "1E7"},
    {"1E20", 1e20f, 100000002004087734272.0, "1E20", "1E20"},
    {"largest finite", std::numeric_limits<float>::max(), 0, "3.402823E38", "3.402823E38"},
    {"0.0001", 0.0001f, 0, "0.000", "0.0001"},
    {"0.00012345", 0.00012345f, 0, "0.000", "0.00012345"},
    {"0.00001", 0.00001f, 0, "0.000", "1E-5"},
    {"0.000001", 0.000001f, 0, "0.000", "1E-6"},
    {"0.00001234567", 0.00001234567f, 0, "0.000", "1.234567E-5"},
    {"2^-126", std::ldexp(1.0f, -126), 0, "0.000", "1.175494E-38"},
    {"2^-133", std::ldexp(1.0f, -133), 0, "0.000", "9.18355E-41"},
    {"-2^-133", -std::ldexp(1.0f, -133), 0, "0.000", "-9.18355E-41"},
    {"largest Float24 subnormal", std::ldexp(8388352.0f, -149), 0, "0.000", "1.175458E-38"},
    {"+infinity", kInf, 0, "INF", "INF"},
    {"-infinity", -kInf, 0, "-INF", "-INF"},
    {"NaN", kNaN, 0, "NAN", "NAN"},
    {"-NaN", std::copysign(kNaN, -1.0f), 0, "NAN", "NAN"},
};

TEST(FloatTextTest, WorkedExamplesInBothForms) {
    for (const Example& example : kExamples) {
        SCOPED_TRACE(example.name);
        if (example.exact != 0) {
            EXPECT_EQ(static_cast<double>(example.value), example.exact);
        }
        EXPECT_EQ(FloatText(example.value, TFloatFormat::ffFixed, 7, 3, '.'), example.fixed);
        EXPECT_EQ(FloatText(example.value, TFloatFormat::ffGeneral, 7, 3, '.'), example.general);
    }
}

TEST(FloatTextTest, UsesTheGivenSeparatorAndNoOther) {
    struct Case {
        float value;
        TFloatFormat format;
        const char* text;
    };
    const Case cases[] = {
        {0.1f, TFloatFormat::ffFixed, "0,100"},
        {-20.25f, TFloatFormat::ffGeneral, "-20,25"},
        {0.0f, TFloatFormat::ffFixed, "0,000"},
        {0.0f, TFloatFormat::ffGeneral, "0"},
        {12345678.0f, TFloatFormat::ffFixed, "1,234568E7"},
        {12345678.0f, TFloatFormat::ffGeneral, "1,234568E7"},
        {0.00012345f, TFloatFormat::ffGeneral, "0,00012345"},
        {-std::ldexp(1.0f, -133), TFloatFormat::ffGeneral, "-9,18355E-41"},
        {0.00001f, TFloatFormat::ffGeneral, "1E-5"},  // a lone digit takes no separator
        {100.0f, TFloatFormat::ffGeneral, "100"},
        {1234567.5f, TFloatFormat::ffFixed, "1234568,000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatText(c.value, c.format, 7, 3, ','), c.text);
    }
}

// Boundary pairs one single apart: the exact value, not the decimal it came from, decides.
TEST(FloatTextTest, RoundingFollowsTheExactSingleOnBothSidesOfATie) {
    // 0.0625 is an exact tie at the third decimal; its neighbours are not ties.
    const float tie = 0.0625f;
    EXPECT_EQ(FloatText(tie, TFloatFormat::ffFixed, 7, 3, '.'), "0.063");
    EXPECT_EQ(FloatText(std::nextafter(tie, 0.0f), TFloatFormat::ffFixed, 7, 3, '.'), "0.062");
    EXPECT_EQ(FloatText(-std::nextafter(tie, 0.0f), TFloatFormat::ffFixed, 7, 3, '.'), "-0.062");
    EXPECT_EQ(FloatText(-tie, TFloatFormat::ffFixed, 7, 3, '.'), "-0.063");
    // 0.0095f lies below 0.0095; the single above it lies above.
    const float near = 0.0095f;
    EXPECT_EQ(FloatText(std::nextafter(near, 1.0f), TFloatFormat::ffFixed, 7, 3, '.'), "0.010");
    // 0.0001f lies below 0.0001 and rounds up to plain 0.0001; 0.00009999f stays scientific.
    EXPECT_EQ(FloatText(0.00009999f, TFloatFormat::ffGeneral, 7, 3, '.'), "9.999E-5");
}

// ---------------------------------------------------------------------------------------------
// Independent reference: the exact decimal expansion of a single by big-integer arithmetic on
// m * 2^k, then the rules applied to the digit string, character by character.

// Non-negative integer in base 10^9, least significant limb first.
class BigDecimal {
  public:
    explicit BigDecimal(std::uint64_t value) {
        do {
            limbs_.push_back(static_cast<std::uint32_t>(value % kBase));
            value /= kBase;
        } while (value != 0);
    }

    void Multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product % kBase);
            carry = product / kBase;
        }
        while (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
            carry /= kBase;
        }
    }

    std::string ToString() const {
        std::string text = std::to_string(limbs_.back());
        for (auto limb = limbs_.rbegin() + 1; limb != limbs_.rend(); ++limb) {
            char chunk[10];
            std::snprintf(chunk, sizeof chunk, "%09u", static_cast<unsigned>(*limb));
            text += chunk;
        }
        return text;
    }

  private:
    static constexpr std::uint64_t kBase = 1000000000;
    std::vector<std::uint32_t> limbs_;
};

// |x| = 0.digits * 10^exponent exactly, digits without leading zeros.
struct Expansion {
    std::string digits;
    int exponent;
};

Expansion ExactExpansion(float x) {
    int binaryExponent = 0;
    const double fraction = std::frexp(std::fabs(static_cast<double>(x)), &binaryExponent);
    const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 24));  // exact: 24 bits
    int k = binaryExponent - 24;
    BigDecimal number(m);
    if (k >= 0) {
        for (; k >= 29; k -= 29) number.Multiply(1U << 29);
        number.Multiply(1U << k);
        const std::string digits = number.ToString();
        return {digits, static_cast<int>(digits.size())};
    }
    // m / 2^j = m * 5^j / 10^j.
    int j = -k;
    for (; j >= 13; j -= 13) number.Multiply(1220703125);  // 5^13
    for (; j > 0; --j) number.Multiply(5);
    std::string digits = number.ToString();
    const int exponent = static_cast<int>(digits.size()) + k;
    digits.erase(digits.find_last_not_of('0') + 1);  // m may be even
    return {digits, exponent};
}

std::string ReferenceZero(TFloatFormat format, int digits, char separator) {
    if (format == TFloatFormat::ffGeneral || digits == 0) return "0";
    std::string zero = "0";
    zero += separator;
    zero.append(static_cast<std::size_t>(digits), '0');
    return zero;
}

std::string ReferenceText(float x, TFloatFormat format, int precision, int digits, char separator) {
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
    if (x == 0) return ReferenceZero(format, digits, separator);

    const Expansion expansion = ExactExpansion(x);
    int exponent = expansion.exponent;
    const int cut =
        format == TFloatFormat::ffFixed ? std::min(exponent + digits, precision) : precision;
    if (cut < 0) return ReferenceZero(format, digits, separator);

    std::string kept = expansion.digits.substr(0, static_cast<std::size_t>(cut));
    kept.resize(static_cast<std::size_t>(cut), '0');
    const char next = static_cast<std::size_t>(cut) < expansion.digits.size()
                          ? expansion.digits[static_cast<std::size_t>(cut)]
                          : '0';
    if (next >= '5') {
        int place = cut - 1;
        for (; place >= 0 && kept[static_cast<std::size_t>(place)] == '9'; --place) {
            kept[static_cast<std::size_t>(place)] = '0';
        }
        if (place >= 0) {
            ++kept[static_cast<std::size_t>(place)];
        } else {
            kept.insert(kept.begin(), '1');
            ++exponent;
        }
    }
    while (!kept.empty() && kept.back() == '0') kept.pop_back();
    if (kept.empty()) return ReferenceZero(format, digits, separator);

    const std::string sign = x < 0 ? "-" : "";
    const auto e = static_cast<std::size_t>(std::max(exponent, 0));
    const std::string sep(1, separator);
    if (format == TFloatFormat::ffFixed) {
        if (exponent > precision) {
            return ReferenceText(x, TFloatFormat::ffGeneral, precision, digits, separator);
        }
        std::string padded = kept + std::string(e + static_cast<std::size_t>(digits), '0');
        const std::string integerPart = exponent <= 0 ? "0" : padded.substr(0, e);
        std::string fractionPart =
            exponent < 0 ? std::string(static_cast<std::size_t>(-exponent), '0') + padded
                         : padded.substr(e);
        fractionPart.resize(static_cast<std::size_t>(digits));
        return sign + integerPart + (digits > 0 ? sep + fractionPart : "");
    }
    if (exponent > precision || exponent < -3) {
        return sign + kept.substr(0, 1) + (kept.size() > 1 ? sep + kept.substr(1) : "") + "E" +
               std::to_string(exponent - 1);
    }
    if (exponent <= 0) {
        return sign + "0" + sep + std::string(static_cast<std::size_t>(-exponent), '0') + kept;
    }
    const std::string padded = kept + std::string(e, '0');
    return sign + padded.substr(0, e) + (kept.size() > e ? sep + kept.substr(e) : "");
}

// The reference itself must reproduce the worked examples, or agreement proves nothing.
TEST(FloatTextReferenceTest, ReproducesTheWorkedExamples) {
    for (const Example& example : kExamples) {
        SCOPED_TRACE(example.name);
        EXPECT_EQ(ReferenceText(example.value, TFloatFormat::ffFixed, 7, 3, '.'), example.fixed);
        EXPECT_EQ(ReferenceText(example.value, TFloatFormat::ffGeneral, 7, 3, '.'),
                  example.general);
    }
    EXPECT_EQ(ExactExpansion(std::ldexp(1.0f, -133)).digits.substr(0, 17), "91835496157991211");
    EXPECT_EQ(ExactExpansion(std::ldexp(1.0f, -149)).digits.size(), 105U);  // 5^149
}

// ---------------------------------------------------------------------------------------------
// Property: FloatText agrees with the reference on a large sample of singles.

std::uint32_t BitsOf(float x) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float FromBits(std::uint32_t bits) {
    float x = 0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Adds the single nearest to a decimal text and its neighbours up to `radius` singles away.
void AddAround(std::vector<float>& sample, const std::string& decimal, int radius) {
    const float centre = std::strtof(decimal.c_str(), nullptr);
    if (!std::isfinite(centre)) return;
    float below = centre;
    float above = centre;
    sample.push_back(centre);
    for (int i = 0; i < radius; ++i) {
        below = std::nextafter(below, -kInf);
        above = std::nextafter(above, kInf);
        sample.push_back(below);
        sample.push_back(above);
    }
}

std::vector<float> PropertySample() {
    std::mt19937_64 random(0x5eed'f10a7);
    std::vector<float> sample;

    // Every bit pattern is equally likely: all exponents, both signs, subnormals, NaN, INF.
    for (int i = 0; i < 200000; ++i)
        sample.push_back(FromBits(static_cast<std::uint32_t>(random())));
    // Subnormals on their own, since the uniform draw gives few of them.
    for (int i = 0; i < 20000; ++i) {
        sample.push_back(FromBits(static_cast<std::uint32_t>(random()) & 0x807FFFFFU));
    }

    // Near ties at the seventh significant digit, across the whole range: ddddddd5 * 10^n.
    std::uniform_int_distribution<int> sevenDigits(1000000, 9999999);
    std::uniform_int_distribution<int> powerOfTen(-46, 38);
    for (int i = 0; i < 25000; ++i) {
        const std::string tie =
            std::to_string(sevenDigits(random)) + "5e" + std::to_string(powerOfTen(random) - 8);
        AddAround(sample, (i % 2 == 0 ? "" : "-") + tie, 2);
    }
    // Near ties at the third decimal, where the fixed form cuts short of seven digits.
    std::uniform_int_distribution<int> thousandths(0, 9999999);
    for (int i = 0; i < 25000; ++i) {
        const int n = i % 4 == 0 ? thousandths(random) % 1000 : thousandths(random);
        std::string near = i % 2 == 0 ? "" : "-";
        near += std::to_string(n);
        near += ".0005e0";
        AddAround(sample, near, 2);
    }
    // Exact binary ties: few fraction bits make 0.0625-like values and 1234567.5-like ones.
    std::uniform_int_distribution<int> fractionBits(1, 12);
    std::uniform_int_distribution<std::uint32_t> numerator(1, 0xFFFFFF);
    for (int i = 0; i < 20000; ++i) {
        const float x = std::ldexp(static_cast<float>(numerator(random)), -fractionBits(random));
        sample.push_back(i % 2 == 0 ? x : -x);
    }
    // The singles whose dropped part comes closest to one half without being one half (within
    // 2e-8 of a unit of the last retained place), found by a scan of all positive singles:
    // a method that rounds an intermediate of 15 or fewer digits first gets some of them wrong.
    const std::uint32_t nearTies[] = {
        0x614DE861, 0x36AFC14F, 0x5E9FD92D, 0x19F4614B, 0x6E65CA5B,
        0x3390E50A, 0x651F8DB3, 0x300FB689, 0x095F9550, 0x0B0BBD52,
        0x679B5A26, 0x12317B8E, 0x73F00765, 0x6C76BCCF, 0x38113975,
        0x7B1A39BA, 0x10273026, 0x77509555, 0x03720F18, 0x0517496F,
        0x69F8410B, 0x2DDFE2D3, 0x2C331BDC, 0x31229E99, 0x7F12A415,
        0x6376E3B3, 0x7D7B904F, 0x6D54D7E7, 0x5CD35452, 0x13FD5B13,
        0x21682446, 0x0BD19BFB, 0x0A27AFFC, 0x25C505FB, 0x2F3586A9,
        0x7BD9DAC7, 0x256D09DD, 0x20A6CD47, 0x1E011B59, 0x1C4E9228,
        0x3AC49BA6, 0x3CE978D5,  // at the third decimal of the fixed form
    };
    for (const std::uint32_t bits : nearTies) {
        sample.push_back(FromBits(bits));
        sample.push_back(FromBits(bits | 0x80000000U));
    }
    // Powers of ten and the last half unit below them, where carries change E and the layout.
    for (int n = -46; n <= 39; ++n) {
        AddAround(sample, "1e" + std::to_string(n), 3);
        AddAround(sample, "-1e" + std::to_string(n), 3);
        AddAround(sample, "99999995e" + std::to_string(n - 8), 3);
        AddAround(sample, "9995e" + std::to_string(n - 4), 3);
        AddAround(sample, "5e" + std::to_string(n - 1), 3);
    }
    return sample;
}

TEST(FloatTextPropertyTest, MatchesExactReferenceForProgramArguments) {
    const std::vector<float> sample = PropertySample();
    ASSERT_GT(sample.size(), 400000U);
    int failures = 0;
    for (const float x : sample) {
        for (const TFloatFormat format : {TFloatFormat::ffFixed, TFloatFormat::ffGeneral}) {
            const std::string expected = ReferenceText(x, format, 7, 3, '.');
            const std::string actual = FloatText(x, format, 7, 3, '.');
            if (actual != expected && ++failures <= 10) {
                ADD_FAILURE() << "bits 0x" << std::hex << BitsOf(x) << std::dec << " ("
                              << static_cast<double>(x) << ") form "
                              << (format == TFloatFormat::ffFixed ? "ffFixed" : "ffGeneral")
                              << ": expected " << expected << ", got " << actual;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Other precisions and digits, written with FloatTextTo into a buffer with a guard behind it.
TEST(FloatTextPropertyTest, MatchesExactReferenceForAnyPrecisionAndDigits) {
    std::mt19937_64 random(0x0d191'75);
    std::uniform_int_distribution<int> precisionOf(1, 15);
    std::uniform_int_distribution<int> digitsOf(0, 15);
    std::uniform_int_distribution<int> exponentBits(0, 255);
    int failures = 0;
    for (int i = 0; i < 100000; ++i) {
        // Mostly values whose fixed text is long, to reach the buffer's end.
        auto bits = static_cast<std::uint32_t>(random());
        if (i % 2 == 0) {
            bits = (bits & 0x807FFFFFU) |
                   (static_cast<std::uint32_t>(exponentBits(random) % 80 + 100) << 23);
        }
        const float x = FromBits(bits);
        const int precision = precisionOf(random);
        const int digits = digitsOf(random);
        const TFloatFormat format = i % 3 == 0 ? TFloatFormat::ffGeneral : TFloatFormat::ffFixed;
        const char separator = i % 5 == 0 ? ',' : '.';

        char buffer[kMaxFloatTextLength + 8];
        std::memset(buffer, '#', sizeof buffer);
        const char* end = FloatTextTo(buffer, x, format, precision, digits, separator);
        const std::string expected = ReferenceText(x, format, precision, digits, separator);
        const std::string actual(buffer, static_cast<std::size_t>(end - buffer));
        const bool guardIntact = std::all_of(buffer + kMaxFloatTextLength, buffer + sizeof buffer,
                                             [](char c) { return c == '#'; });
        if ((actual != expected || !guardIntact) && ++failures <= 10) {
            ADD_FAILURE() << "bits 0x" << std::hex << bits << std::dec << " precision " << precision
                          << " digits " << digits << ": expected " << expected << ", got " << actual
                          << (guardIntact ? "" : " (wrote past the end)");
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(FloatTextTest, LongestTextsFitTheBuffer) {
    // Fifteen integer digits and fifteen decimals, negative: the longest fixed text.
    const float x = -999999986991104.0f;
    const std::string text = FloatText(x, TFloatFormat::ffFixed, 15, 15, '.');
    EXPECT_EQ(text, "-999999986991104.000000000000000");
    EXPECT_LE(text.size(), kMaxFloatTextLength);
}

}  // namespace
}  // namespace vr52::test
