// Reply acceptance and decoding, with the device documentation's worked-example reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "protocol/crc16.h"
#include "protocol/errors.h"
#include "protocol/float24.h"
#include "protocol/read_reply.h"
#include "support/caught_error.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

// Checks a reply on its way from raw bytes to a reading: first whether it is accepted for a
// request, then how its fields and their 24-bit floats decode. Most reply tests alter a copy of
// this one example. Acceptance looks at the CRC, so a test that changes bytes and still wants the
// reply judged on other grounds has to refit the CRC first; the decoders work without that.
const ReadReply kExampleReply = [] {
    ReadReply reply{};
    std::copy(kWorkedReply.begin(), kWorkedReply.end(), reply.begin());
    return reply;
}();

// Works on its own copy, so the caller's reply stays as it was. The CRC covers the 23 bytes before
// it and is stored low byte first: 0x31DF becomes DF at 23 and 31 at 24.
ReadReply WithFittingCrc(ReadReply reply) {
    const std::uint16_t crc = Crc16(reply.data(), 23);
    reply[23] = static_cast<std::uint8_t>(crc & 0xFF);
    reply[24] = static_cast<std::uint8_t>(crc >> 8);
    return reply;
}

TEST(AcceptReply, AcceptsTheWorkedExampleForAddressOne) {
    EXPECT_TRUE(AcceptReply(BuildReadRequest(1), kExampleReply));
}

TEST(AcceptReply, RejectsAnyAlteredByteByItsCrc) {
    const ReadRequest request = BuildReadRequest(1);
    // Runs from the byte count to the second CRC byte; the address and function bytes are varied
    // in the next test, with a fitting CRC.
    for (std::size_t i = 2; i < kExampleReply.size(); ++i) {
        SCOPED_TRACE(i);
        // A fresh copy for each round keeps the damage to a single bit in a single byte.
        ReadReply reply = kExampleReply;
        reply[i] ^= 0x01;
        EXPECT_FALSE(AcceptReply(request, reply));
    }
    ReadReply lastByte = kExampleReply;
    lastByte[24] = 0xD5;
    EXPECT_FALSE(AcceptReply(request, lastByte));
}

TEST(AcceptReply, EitherAddressOrFunctionMatchIsEnough) {
    ReadReply otherAddress = kExampleReply;
    otherAddress[0] = 0x02;
    otherAddress = WithFittingCrc(otherAddress);
    EXPECT_EQ(otherAddress[23], 0xDF);  // the documented CRC of that frame
    EXPECT_EQ(otherAddress[24], 0x31);

    struct Case {
        std::uint8_t address;
        std::uint8_t function;
        bool accepted;
    };
    // The request carries address 0x01 and function 0x03. A reply is refused when neither matches,
    // as with 02/04; one match is enough, so 02/03 and 01/83 pass.
    for (const Case c :
         {Case{0x01, 0x03, true}, Case{0x02, 0x03, true}, Case{0x01, 0x83, true},
          Case{0x01, 0x04, true}, Case{0x02, 0x04, false}, Case{0x00, 0x83, false}}) {
        // The braces turn the bytes into ints, which would otherwise be printed as characters.
        SCOPED_TRACE(::testing::Message() << int{c.address} << "/" << int{c.function});
        ReadReply reply = kExampleReply;
        reply[0] = c.address;
        reply[1] = c.function;
        // With the CRC refitted, the address and function alone decide the outcome.
        EXPECT_EQ(AcceptReply(BuildReadRequest(1), WithFittingCrc(reply)), c.accepted);
    }
}

TEST(DecodeReading, WorkedExample) {
    const MeterReading reading = DecodeReading(kExampleReply);
    EXPECT_EQ(reading.timeMajor, 4660);
    EXPECT_EQ(reading.timeMinor, 59);
    EXPECT_EQ(reading.volume, 123456);
    // Exact comparison is right here: the expected literal is the very single that the three bytes
    // stand for, not a rounded 0.1.
    EXPECT_EQ(reading.flowRate, 0.09999847412109375f);
    EXPECT_EQ(reading.temperature, -20.25f);
    EXPECT_EQ(reading.pressure, 1.5f);
    EXPECT_EQ(reading.frequency, 50.0f);
}

TEST(DecodeReading, ByteCountAndUnusedByteChangeNothing) {
    ReadReply reply = kExampleReply;
    // The byte count is not compared with the 20 register bytes that follow, and byte 5 is the one
    // register byte that no field uses. The CRC does cover both, hence the refit before acceptance
    // is checked.
    reply[2] = 0x99;
    reply[5] = 0xEE;
    reply = WithFittingCrc(reply);
    EXPECT_TRUE(AcceptReply(BuildReadRequest(1), reply));
    const MeterReading reading = DecodeReading(reply);
    EXPECT_EQ(reading.timeMajor, 4660);
    EXPECT_EQ(reading.timeMinor, 59);
    EXPECT_EQ(reading.volume, 123456);
    EXPECT_EQ(reading.flowRate, 0.09999847412109375f);
}

TEST(DecodeReading, IntegerFieldsCoverTheirWholeRange) {
    struct Case {
        std::uint8_t b7, b8, b9, b10;
        std::int32_t volume;
    };
    // The volume is a signed 32-bit number with its bytes, lowest first, at 8, 7, 10 and 9. FF FE
    // FF FF at 7 to 10 therefore reads as 0xFFFFFFFE, which is -2, and the sign bit sits in byte
    // 9.
    for (const Case c :
         {Case{0xFF, 0xFE, 0xFF, 0xFF, -2}, Case{0x00, 0x00, 0x80, 0x00, INT32_MIN},
          Case{0xFF, 0xFF, 0x7F, 0xFF, INT32_MAX}, Case{0xFF, 0xFF, 0xFF, 0xFF, -1}}) {
        ReadReply reply = kExampleReply;
        reply[7] = c.b7;
        reply[8] = c.b8;
        reply[9] = c.b9;
        reply[10] = c.b10;
        EXPECT_EQ(DecodeVolume(reply), c.volume);
    }
    ReadReply reply = kExampleReply;
    reply[3] = 0xFF;
    reply[6] = 0xFF;
    reply[4] = 0xFF;
    // Both parts of the time are unsigned: all bits set give 65535 and 255, not -1.
    EXPECT_EQ(DecodeTimeMajor(reply), 65535);
    EXPECT_EQ(DecodeTimeMinor(reply), 255);
}

// Field by field, as the read shows them: the fields before the signalling NaN decode, its
// own field fails and leaves what the reading held, and the whole reading fails with it.
TEST(DecodeField, SignallingNanStopsAtItsFieldAndLeavesItAsItWas) {
    ReadReply reply = kExampleReply;
    // temperature is Float24 of reply bytes 13, 16, 15
    reply[13] = 0x01;
    // Together the three bytes give an exponent of all ones, a fraction that is not zero and a
    // clear top fraction bit, which makes a signalling NaN. No other field reads bytes 13, 15 and
    // 16, so the neighbours still decode.
    reply[16] = 0x00;
    reply[15] = 0xFF;
    MeterReading reading;
    // A value that the reply does not contain, so that a write before the failure would be
    // noticed.
    reading.temperature = 7.0f;
    DecodeField(reply, ReadingField::Volume, reading);
    DecodeField(reply, ReadingField::FlowRate, reading);
    EXPECT_EQ(reading.volume, 123456);
    EXPECT_EQ(reading.flowRate, 0.09999847412109375f);
    EXPECT_EQ(CaughtFrom([&] { DecodeField(reply, ReadingField::Temperature, reading); }),
              (CaughtError{"EInvalidOp", "Invalid floating point operation"}));
    EXPECT_EQ(reading.temperature, 7.0f);
    EXPECT_THROW(DecodeReading(reply), EInvalidOp);
    // The fields after it are sound on their own.
    DecodeField(reply, ReadingField::Pressure, reading);
    EXPECT_EQ(reading.pressure, 1.5f);
}

struct Float24Case {
    std::uint8_t b0, b1, b2;
    float expected;
};

class DecodeFloat24Test : public ::testing::TestWithParam<Float24Case> {};

// Decodes one row of the table below and compares it with the single written there.
TEST_P(DecodeFloat24Test, GivesTheExactSingle) {
    const Float24Case& c = GetParam();
    const float value = DecodeFloat24(c.b0, c.b1, c.b2);
    // Bit patterns, so that -0 and +0 are told apart.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(c.expected))
        << value << " vs " << c.expected;
}

// For 00 40 82 the exponent is 130 - 127 = 3 and the fraction adds a half, so the value is 1.5 * 8
// = 12. An exponent byte of 0 gives zeros and subnormals: 01 00 00 is 256 * 2^-149, which is
// 2^-141.
INSTANTIATE_TEST_SUITE_P(
    DocumentedValues, DecodeFloat24Test,
    ::testing::Values(
        Float24Case{0x00, 0x40, 0x82, 12.0f}, Float24Case{0x12, 0xB4, 0x85, -90.03515625f},
        Float24Case{0x00, 0x00, 0x7F, 1.0f}, Float24Case{0x01, 0x00, 0x7F, 1.000030517578125f},
        Float24Case{0x00, 0x00, 0x00, 0.0f}, Float24Case{0x00, 0x80, 0x00, -0.0f},
        Float24Case{0x01, 0x00, 0x00, 0x1p-141f}, Float24Case{0xFF, 0x7F, 0x00, 0x7FFF00p-149f},
        Float24Case{0x00, 0x00, 0x01, 0x1p-126f}, Float24Case{0xFF, 0x7F, 0xFE, 0x1.FFFEp127f},
        Float24Case{0x00, 0x00, 0xFF, std::numeric_limits<float>::infinity()},
        Float24Case{0x00, 0x80, 0xFF, -std::numeric_limits<float>::infinity()}));

TEST(DecodeFloat24, QuietNanDecodesSignallingNanFails) {
    EXPECT_TRUE(std::isnan(DecodeFloat24(0x00, 0x40, 0xFF)));
    // The sign bit of a quiet NaN survives the decoding.
    EXPECT_TRUE(std::signbit(DecodeFloat24(0x00, 0xC0, 0xFF)));
    // With an exponent byte of 0xFF, bit 0x40 of the middle byte tells quiet from signalling. 0xBF
    // has the sign set but that bit clear, so it still fails.
    for (const auto& bytes : {std::array<std::uint8_t, 3>{0x01, 0x00, 0xFF},
                              std::array<std::uint8_t, 3>{0x00, 0x01, 0xFF},
                              std::array<std::uint8_t, 3>{0x00, 0xBF, 0xFF},
                              std::array<std::uint8_t, 3>{0x80, 0x20, 0xFF}}) {
        SCOPED_TRACE(::testing::Message() << int{bytes[0]} << " " << int{bytes[1]});
        EXPECT_THROW(DecodeFloat24(bytes[0], bytes[1], bytes[2]), EInvalidOp);
    }
}

TEST(DecodeFloat24, EveryNonNanPatternMatchesTheFormula) {
    // Independent of the bit layout: value = (-1)^s (1 + m/2^23) 2^(e-127), or subnormal.
    for (int b2 = 0; b2 < 255; ++b2) {
        // Values around the quiet bit and the sign bit, plus both ends of the range; the exponent
        // loop stops before 0xFF, which holds infinities and NaNs.
        for (int b1 : {0x00, 0x01, 0x3F, 0x40, 0x7F, 0x80, 0xC5, 0xFF}) {
            for (int b0 : {0x00, 0x01, 0x80, 0xFF}) {
                // The fraction has 23 bits, of which the lowest eight are zero in this format. A
                // double holds it exactly, so the formula adds no rounding of its own.
                const double m = (b1 & 0x7F) * 65536.0 + b0 * 256.0;
                const double magnitude =
                    b2 == 0 ? std::ldexp(m, -149) : std::ldexp(1.0 + m / 8388608.0, b2 - 127);
                const double expected = (b1 & 0x80) ? -magnitude : magnitude;
                const float value =
                    DecodeFloat24(static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1),
                                  static_cast<std::uint8_t>(b2));
                // Compared as numbers, -0 and +0 count as equal here; the table above tells them
                // apart by their bits.
                ASSERT_EQ(static_cast<double>(value), expected) << b0 << " " << b1 << " " << b2;
            }
        }
    }
}

}  // namespace
}  // namespace vr52::test
