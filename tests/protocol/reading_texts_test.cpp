// Integer and whole-reading texts. Float texts have their own test.
#include <gtest/gtest.h>

#include "protocol/integer_text.h"
#include "protocol/reading_texts.h"

namespace vr52 {
namespace {

// Checks the texts made from decoded values, from single integers up to a complete reading. The
// last test starts from raw reply bytes and expects the same six texts that formatting the decoded
// reading gives, so the two paths have to agree.
TEST(IntegerText, PlainDecimalOverTheWholeRange) {
    const std::pair<std::int32_t, const char*> cases[] = {{0, "0"},
                                                          {-1, "-1"},
                                                          {2147483647, "2147483647"},
                                                          {INT32_MIN, "-2147483648"},
                                                          {1000, "1000"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(IntegerText(value), text);
}

TEST(TimeText, NeitherPartIsPadded) {
    EXPECT_EQ(TimeText(1234, 5), "1234:5");
    EXPECT_EQ(TimeText(0, 0), "0:0");
    // The largest values the parts can hold: two reply bytes for the major part, one for the
    // minor.
    EXPECT_EQ(TimeText(65535, 255), "65535:255");
}

TEST(FormatReading, WorkedExampleWithBothSeparators) {
    MeterReading reading;
    reading.timeMajor = 4660;
    reading.timeMinor = 59;
    reading.volume = 123456;
    // This single lies just below 0.1 and rounds to 0.100 at three decimals.
    reading.flowRate = 0.09999847412109375f;
    reading.temperature = -20.25f;
    reading.pressure = 1.5f;
    reading.frequency = 50.0f;

    const ReadingTexts dot = FormatReading(reading, '.');
    EXPECT_EQ(dot.timeText, "4660:59");
    EXPECT_EQ(dot.volumeText, "123456");
    EXPECT_EQ(dot.flowRateText, "0.100");
    EXPECT_EQ(dot.temperatureText, "-20.25");
    EXPECT_EQ(dot.pressureText, "1.500");
    EXPECT_EQ(dot.frequencyText, "50.000");

    const ReadingTexts comma = FormatReading(reading, ',');
    EXPECT_EQ(comma.flowRateText, "0,100");
    EXPECT_EQ(comma.temperatureText, "-20,25");
    EXPECT_EQ(comma.frequencyText, "50,000");
}

TEST(DecodeFieldText, MatchesFormatReadingFieldByField) {
    // The time is 0x1234 from bytes 6 and 3, which is 4660, and 0x3B from byte 4, which is 59. The
    // volume is 0x0001E240, which is 123456.
    const ReadReply reply = {0x01, 0x03, 0x14, 0x34, 0x3B, 0x00, 0x12, 0xE2, 0x40,
                             0x00, 0x01, 0x4C, 0xCC, 0x00, 0x7B, 0x83, 0xA2, 0x40,
                             0x00, 0x00, 0x7F, 0x84, 0x48, 0x8B, 0xD4};
    const char* expected[] = {"4660:59", "123456", "0.100", "-20.25", "1.500", "50.000"};
    // The expected texts are matched by index, so they have to stay in the order of
    // kReadingFields.
    for (std::size_t i = 0; i < kReadingFields.size(); ++i) {
        EXPECT_EQ(DecodeFieldText(reply, kReadingFields[i], '.'), expected[i]);
    }
}

}  // namespace
}  // namespace vr52
