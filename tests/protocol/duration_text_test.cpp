// Durations as typed on a command line and as our messages tell them: each text told must
// read back as the duration it tells, up to the largest that milliseconds hold.

#include "protocol/duration_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>

namespace vr52::test {
namespace {

using std::chrono::milliseconds;
constexpr long long kMost = std::numeric_limits<long long>::max();

TEST(DurationTextTest, ADurationToldReadsBackAsItself) {
    for (const long long ms : {1LL, 999LL, 1'000LL, 60'000LL, 86'400'000LL,
                               // 999499.00001h: more digits in milliseconds than typed
                               3'598'196'400'036LL, kMost / 3'600'000 * 3'600'000, kMost}) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(DurationFromText(DurationText(milliseconds(ms)), std::nullopt), milliseconds(ms));
    }
}

TEST(DurationTextTest, BeyondWhatMillisecondsHoldIsNoDuration) {
    const struct {
        const char* text;
        std::optional<milliseconds> duration;
    } cases[] = {
        {"9223372036854775807ms", milliseconds(kMost)},
        {"9223372036854775808ms", std::nullopt},
        {"99999999999999999999ms", std::nullopt},
        {"2562047788015h", milliseconds(2'562'047'788'015LL * 3'600'000)},
        {"2562047788016h", std::nullopt},
        {"2562047788015.2155h", milliseconds(kMost - 7)},
        {"2562047788015.2156h", std::nullopt},
        {"0000000000000000000000001s", milliseconds(1'000)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(DurationFromText(row.text, std::nullopt), row.duration);
    }
}

}  // namespace
}  // namespace vr52::test
