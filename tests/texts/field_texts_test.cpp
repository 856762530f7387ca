// Integer and whole-reading texts. Float texts have their own test with the protocol core.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/integer_text.h"
#include "support/worked_example.h"
#include "texts/field_texts.h"

namespace vr52::test {
namespace {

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
    EXPECT_EQ(TimeText(65535, 255), "65535:255");
}

TEST(FormatReading, WorkedExampleWithBothSeparators) {
    MeterReading reading;
    reading.timeMajor = 4660;
    reading.timeMinor = 59;
    reading.volume = 123456;
    reading.flowRate = 0.09999847412109375f;
    reading.temperature = -20.25f;
    reading.pressure = 1.5f;
    reading.frequency = 50.0f;

    const ReadingTexts dot = FormatReading(reading, '.');
    EXPECT_EQ(std::vector<std::string>(dot.begin(), dot.end()), test::kWorkedTexts);

    const ReadingTexts comma = FormatReading(reading, ',');
    const std::vector<std::string> commaTexts = {"4660:59", "123456", "0,100",
                                                 "-20,25",  "1,500",  "50,000"};
    EXPECT_EQ(std::vector<std::string>(comma.begin(), comma.end()), commaTexts);
}

TEST(DecodeFieldText, MatchesFormatReadingFieldByField) {
    ReadReply reply{};
    std::copy(test::kWorkedReply.begin(), test::kWorkedReply.end(), reply.begin());
    for (std::size_t i = 0; i < kReadingFields.size(); ++i) {
        EXPECT_EQ(DecodeFieldText(reply, kReadingFields[i], '.'), test::kWorkedTexts[i]);
    }
}

}  // namespace
}  // namespace vr52::test
