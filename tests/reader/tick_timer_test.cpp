// The tick timer on an injected clock: ticks of 55 ms, the remainder dropped; a timer of n
// ticks expires once the current tick is past its expiry tick.

#include "reader/tick_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fake_read_parts.h"

namespace vr52::test {
namespace {

TEST(TickTimerTest, TickIsMillisecondsDividedBy55) {
    const struct {
        int ms;
        std::int32_t tick;
    } cases[] = {{0, 0}, {54, 0}, {55, 1}, {109, 1}, {110, 2}, {55 * 1000 + 54, 1000}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.ms);
        EXPECT_EQ(CurrentTick(FakeClock(milliseconds(row.ms))), row.tick);
    }
}

TEST(TickTimerTest, TwoTicksExpireAfterMoreThan110AndAtMost165Ms) {
    // Every starting point within one tick, each checked on both sides of its expiry.
    for (int start = 550; start < 550 + 55; ++start) {
        SCOPED_TRACE("started at " + std::to_string(start) + " ms");
        const FakeClock clock{milliseconds(start)};
        EventTimer timer;
        NewTimer(timer, 2, clock);
        EXPECT_EQ(timer.startTick, 10);
        EXPECT_EQ(timer.expireTick, 12);

        const milliseconds expiry = TimerExpiryTime(timer);
        EXPECT_GT(expiry.count() - start, 110);
        EXPECT_LE(expiry.count() - start, 165);
        EXPECT_FALSE(TimerExpired(timer, FakeClock(expiry - milliseconds(1))));
        EXPECT_TRUE(TimerExpired(timer, FakeClock(expiry)));
        EXPECT_FALSE(TimerExpired(timer, FakeClock(milliseconds(start))));
    }
}

TEST(TickTimerTest, LongestTickWaitIsTheLatestExpiryOfAnyStart) {
    for (const std::int32_t ticks : {1, 2, 3}) {
        milliseconds longest{0};
        for (int start = 550; start < 550 + 55; ++start) {
            EventTimer timer;
            NewTimer(timer, ticks, FakeClock(milliseconds(start)));
            longest = std::max(longest, TimerExpiryTime(timer) - milliseconds(start));
        }
        SCOPED_TRACE(ticks);
        EXPECT_EQ(LongestTickWait(ticks), longest);
    }
    EXPECT_EQ(LongestTickWait(2), milliseconds(165));
}

TEST(TickTimerTest, SystemClockSleepsAtLeastUntilTheTime) {
    const TickClock& clock = SystemTickClock();
    const milliseconds until = clock.Now() + milliseconds(30);
    clock.SleepUntil(until);
    EXPECT_GE(clock.Now(), until);
}

}  // namespace
}  // namespace vr52::test
