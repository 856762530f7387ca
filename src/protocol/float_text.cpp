#include "protocol/float_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace vr52 {
namespace {

__extension__ using UInt128 = unsigned __int128;

// Enough words for m * 5^q with m < 2^24 and q <= kMaxScale (at most 166 bits).
struct UInt192 {
    std::uint64_t word[3];
};

// A single is at least 2^-149 (about 1.4E-45) and below 2^128 (about 3.4E38). Scaling it to
// 17 or 18 integer digits needs 10^q with q from -22 to 61.
constexpr int kMaxScale = 61;

constexpr std::array<UInt192, kMaxScale + 1> kPow5 = [] {
    std::array<UInt192, kMaxScale + 1> table{};
    UInt192 power{{1, 0, 0}};
    for (auto& entry : table) {
        entry = power;
        std::uint64_t carry = 0;
        for (auto& word : power.word) {
            const UInt128 product = UInt128{word} * 5U + carry;
            word = static_cast<std::uint64_t>(product);
            carry = static_cast<std::uint64_t>(product >> 64);
        }
    }
    return table;
}();

constexpr std::array<std::uint64_t, 20> kPow10 = [] {
    std::array<std::uint64_t, 20> table{};
    std::uint64_t power = 1;
    for (auto& entry : table) {
        entry = power;
        power *= 10U;
    }
    return table;
}();

// floor(n / 10^j) for n < 2^60 as one multiplication: with l = ceil(log2(10^j)) and
// multiplier = ceil(2^(60+l) / 10^j), floor(n * multiplier / 2^(60+l)) is exact (Granlund and
// Montgomery, "Division by invariant integers using multiplication", theorem 4.2). A hardware
// division here costs as much as the rest of the conversion.
struct Reciprocal {
    std::uint64_t multiplier;
    int shift;
};

constexpr std::array<Reciprocal, 19> kReciprocalPow10 = [] {
    std::array<Reciprocal, 19> table{};
    for (std::size_t j = 0; j < table.size(); ++j) {
        const std::uint64_t divisor = kPow10[j];
        int log2Ceiling = 0;
        while ((UInt128{1} << log2Ceiling) < divisor) ++log2Ceiling;
        const UInt128 numerator = UInt128{1} << (60 + log2Ceiling);
        table[j] = {static_cast<std::uint64_t>((numerator + divisor - 1) / divisor),
                    60 + log2Ceiling};
    }
    return table;
}();

std::uint64_t DividePow10(std::uint64_t n, int j) {
    const Reciprocal& reciprocal = kReciprocalPow10[static_cast<std::size_t>(j)];
    return static_cast<std::uint64_t>((UInt128{n} * reciprocal.multiplier) >> reciprocal.shift);
}

// floor(e * log10(2)), exact for every e from -149 to 127 that a single needs (checked one by
// one against exact arithmetic).
constexpr int FloorLog10Pow2(int e) {
    return (e * 78913) >> 18;
}

// Bits shift .. shift + 63 of m * 5^q, for a product whose value after the shift fits 64 bits.
std::uint64_t ShiftedProduct(std::uint32_t m, int q, int shift) {
    const UInt192& power = kPow5[static_cast<std::size_t>(q)];
    std::uint64_t product[4] = {};
    std::uint64_t carry = 0;
    for (int i = 0; i < 3; ++i) {
        const UInt128 partial = UInt128{m} * power.word[i] + carry;
        product[i] = static_cast<std::uint64_t>(partial);
        carry = static_cast<std::uint64_t>(partial >> 64);
    }
    const int index = shift / 64;
    const int bit = shift % 64;
    if (bit == 0) return product[index];
    return (product[index] >> bit) | (product[index + 1] << (64 - bit));
}

// The leading digits of |x| = m * 2^k, truncated (never rounded), so that the rounding below
// sees the exact expansion: 17 or 18 digits, with the decimal exponent E of |x|.
struct LeadingDigits {
    std::uint64_t value;  // floor(|x| * 10^(count - E))
    int count;            // 17 or 18
    int exponent;         // 10^(E-1) <= |x| < 10^E
};

LeadingDigits ExactLeadingDigits(std::uint32_t m, int k) {
    // 2^(b-1) <= |x| < 2^b puts E at one of two neighbours; aiming for 17 digits at the lower
    // one gives 17 or 18, which a uint64 holds and which is more than the 16 ever needed.
    const int bitLength = std::bit_width(m) + k;
    const int lowExponent = FloorLog10Pow2(bitLength - 1) + 1;
    const int q = 17 - lowExponent;
    std::uint64_t scaled = 0;
    if (q >= 0) {
        // |x| * 10^q = m * 5^q * 2^(k+q).
        const int shift = k + q;
        if (q <= 27) {  // 5^27 < 2^63, so m * 5^q < 2^87: one 64 x 64 product
            const UInt128 product = UInt128{m} * kPow5[static_cast<std::size_t>(q)].word[0];
            scaled = static_cast<std::uint64_t>(shift >= 0 ? product << shift : product >> -shift);
        } else {
            // Only tiny values get here, and for them m * 5^q exceeds the result: shift < 0.
            scaled = ShiftedProduct(m, q, -shift);
        }
    } else {
        // Only values of 10^17 or more get here: k >= 33 and -q <= 22, so the shift is to the
        // left, and m * 2^k < 2^128 fits.
        const int p = -q;
        const UInt128 numerator = UInt128{m} << (k - p);
        scaled = static_cast<std::uint64_t>(numerator / kPow5[static_cast<std::size_t>(p)].word[0]);
    }
    const int count = scaled >= kPow10[17] ? 18 : 17;
    return {scaled, count, count - q};
}

// The value rounded: its significant digits d1 .. dcount as one integer, trailing zeros
// dropped, for 0.d1d2... * 10^exponent. count is 0 when the value rounded to zero.
struct RoundedDigits {
    std::uint64_t significand;
    int count;
    int exponent;
};

// Rounds half away from zero to the first cut significant digits, 0 <= cut <= 15.
RoundedDigits RoundDigits(const LeadingDigits& leading, int cut) {
    // d1 .. d(cut+1); the digit after the cut alone decides, since ties round away from zero.
    const std::uint64_t kept = DividePow10(leading.value, leading.count - (cut + 1));
    std::uint64_t retained = kept / 10U;
    if (kept % 10U >= 5U) ++retained;
    if (retained == kPow10[static_cast<std::size_t>(cut)]) {
        // Carried past d1 (or cut 0 rounded up): a single 1, one place higher.
        return {1, 1, leading.exponent + 1};
    }
    if (retained == 0) return {0, 0, leading.exponent};
    int count = cut;
    while (retained % 10U == 0) {
        retained /= 10U;
        --count;
    }
    return {retained, count, leading.exponent};
}

char* WriteChars(char* out, const char* text) {
    while (*text != '\0') *out++ = *text++;
    return out;
}

char* WriteZeros(char* out, int count) {
    for (int i = 0; i < count; ++i) *out++ = '0';
    return out;
}

char* WriteZeroText(char* out, TFloatFormat format, int digits, char decimalSeparator) {
    *out++ = '0';
    if (format == TFloatFormat::ffFixed && digits > 0) {
        *out++ = decimalSeparator;
        out = WriteZeros(out, digits);
    }
    return out;
}

char* WriteExponent(char* out, int exponent) {
    *out++ = 'E';
    if (exponent < 0) {
        *out++ = '-';
        exponent = -exponent;
    }
    if (exponent >= 10) *out++ = static_cast<char>('0' + exponent / 10);
    *out++ = static_cast<char>('0' + exponent % 10);
    return out;
}

// Writes the rounded digits' characters d1 .. dcount into text.
void DigitChars(const RoundedDigits& rounded, char* text) {
    std::uint64_t significand = rounded.significand;
    for (int i = rounded.count - 1; i >= 0; --i) {
        text[i] = static_cast<char>('0' + significand % 10U);
        significand /= 10U;
    }
}

char* WriteScientific(char* out, const char* text, int count, int exponent, char separator) {
    *out++ = text[0];
    if (count > 1) {
        *out++ = separator;
        out = std::copy(text + 1, text + count, out);
    }
    return WriteExponent(out, exponent - 1);
}

// Digit position i (1-based) of the digits, "0" beyond them.
char DigitAt(const char* text, int count, int position) {
    return position >= 1 && position <= count ? text[position - 1] : '0';
}

// The integer part, then exactly `digits` decimals (none and no separator for 0).
char* WriteFixed(char* out, const char* text, int count, int exponent, int digits, char separator) {
    if (exponent <= 0) {
        *out++ = '0';
    } else {
        for (int position = 1; position <= exponent; ++position) {
            *out++ = DigitAt(text, count, position);
        }
    }
    if (digits > 0) {
        *out++ = separator;
        for (int place = 1; place <= digits; ++place) {
            *out++ = DigitAt(text, count, exponent + place);
        }
    }
    return out;
}

// As many decimals as the digits need, and no separator when there are none.
char* WriteGeneral(char* out, const char* text, int count, int exponent, char separator) {
    if (exponent <= 0) {
        *out++ = '0';
        *out++ = separator;
        out = WriteZeros(out, -exponent);
        return std::copy(text, text + count, out);
    }
    for (int position = 1; position <= exponent; ++position) {
        *out++ = DigitAt(text, count, position);
    }
    if (count > exponent) {
        *out++ = separator;
        out = std::copy(text + exponent, text + count, out);
    }
    return out;
}

}  // namespace

std::string FloatText(float value, TFloatFormat format, int precision, int digits,
                      char decimalSeparator) {
    char buffer[kMaxFloatTextLength];
    const char* end = FloatTextTo(buffer, value, format, precision, digits, decimalSeparator);
    return std::string(buffer, static_cast<std::size_t>(end - buffer));
}

char* FloatTextTo(char* out, float value, TFloatFormat format, int precision, int digits,
                  char decimalSeparator) {
    precision = std::clamp(precision, 1, 15);
    digits = std::clamp(digits, 0, 15);

    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const bool negative = (bits >> 31) != 0;
    const std::uint32_t biasedExponent = (bits >> 23) & 0xFFU;
    const std::uint32_t fraction = bits & 0x7FFFFFU;

    if (biasedExponent == 0xFFU) {
        if (fraction != 0) return WriteChars(out, "NAN");
        return WriteChars(out, negative ? "-INF" : "INF");
    }
    if (biasedExponent == 0 && fraction == 0) {
        return WriteZeroText(out, format, digits, decimalSeparator);
    }

    // |x| = m * 2^k exactly.
    const std::uint32_t m = biasedExponent == 0 ? fraction : fraction | 0x800000U;
    const int k = biasedExponent == 0 ? -149 : static_cast<int>(biasedExponent) - 150;
    const LeadingDigits leading = ExactLeadingDigits(m, k);
    const bool fixed = format == TFloatFormat::ffFixed;
    // ffFixed keeps its decimals, but never more significant digits than precision.
    const int cut = fixed ? std::min(leading.exponent + digits, precision) : precision;
    if (cut < 0) return WriteZeroText(out, format, digits, decimalSeparator);
    const RoundedDigits rounded = RoundDigits(leading, cut);
    // Never below 0; "<=" shows the compiler that text below gets its first digit.
    if (rounded.count <= 0) return WriteZeroText(out, format, digits, decimalSeparator);

    char text[16];
    DigitChars(rounded, text);
    if (negative) *out++ = '-';
    const int count = rounded.count;
    const int exponent = rounded.exponent;
    // At E > precision the fixed cut equals the general one, so its digits serve both layouts.
    if (exponent > precision || (!fixed && exponent < -3)) {
        return WriteScientific(out, text, count, exponent, decimalSeparator);
    }
    return fixed ? WriteFixed(out, text, count, exponent, digits, decimalSeparator)
                 : WriteGeneral(out, text, count, exponent, decimalSeparator);
}

}  // namespace vr52
