// When `vr52 poll` starts its reads: the schedule is given the time of an injected clock, so
// every case states exactly when the previous read ended.
#include "poll_schedule.h"

#include <gtest/gtest.h>

#include <string>

#include "line_options.h"
#include "poll_subcommand.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;
using Clock = PollSchedule::Clock;

const Clock::time_point kStart = Clock::time_point(1000s);

TEST(PollScheduleTest, ReadsStartAtStartPlusNIntervalsWhateverEachReadTook) {
    PollSchedule schedule(kStart, 250ms);
    // Reads of differing length, each ending before the next slot: no drift accumulates.
    const Clock::duration took[] = {0ms, 180ms, 3ms, 249ms, 250ms, 17ms};
    Clock::time_point ended = kStart;
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        const PollSchedule::Turn turn = schedule.Next(ended);
        EXPECT_EQ(turn.slot, n);
        EXPECT_EQ(turn.start, kStart + n * 250ms);
        EXPECT_EQ(turn.late, 0ms);
        ended = turn.start + took[n];
    }
}

TEST(PollScheduleTest, OverrunStartsTheNextReadAtOnceNotedAndTheGridHolds) {
    PollSchedule schedule(kStart, 1s);
    EXPECT_EQ(schedule.Next(kStart).start, kStart);

    // Read 0 ends 300 ms after slot 1 was due: read 1 starts then, 300 ms late.
    PollSchedule::Turn turn = schedule.Next(kStart + 1300ms);
    EXPECT_EQ(turn.slot, 1);
    EXPECT_EQ(turn.start, kStart + 1300ms);
    EXPECT_EQ(turn.late, 300ms);

    // Read 1 ends in time: read 2 is back on the grid, not 1 s after the late start.
    turn = schedule.Next(kStart + 1900ms);
    EXPECT_EQ(turn.start, kStart + 2s);
    EXPECT_EQ(turn.late, 0ms);

    // Read 2 overruns by more than two intervals: the next starts at once, late by all of it;
    // the slots 3 and 4 that passed meanwhile get no read of their own.
    turn = schedule.Next(kStart + 4500ms);
    EXPECT_EQ(turn.slot, 3);
    EXPECT_EQ(turn.start, kStart + 4500ms);
    EXPECT_EQ(turn.late, 1500ms);
    turn = schedule.Next(kStart + 4600ms);
    EXPECT_EQ(turn.slot, 5);
    EXPECT_EQ(turn.start, kStart + 5s);
    EXPECT_EQ(turn.late, 0ms);
}

TEST(PollScheduleTest, AReadEndingExactlyOnTheNextSlotIsNotLate) {
    PollSchedule schedule(kStart, 500ms);
    schedule.Next(kStart);
    const PollSchedule::Turn onTime = schedule.Next(kStart + 500ms);
    EXPECT_EQ(onTime.start, kStart + 500ms);
    EXPECT_EQ(onTime.late, 0ms);
    const PollSchedule::Turn late = schedule.Next(kStart + 1000ms + 1ns);
    EXPECT_EQ(late.start, kStart + 1000ms + 1ns);
    EXPECT_EQ(late.late, 1ns);
}

TEST(PollEveryOptionTest, WholeAmountsWithAUnitFromOneMillisecondToADay) {
    struct Row {
        const char* text;
        std::chrono::milliseconds every;  // 0: refused
    };
    const Row rows[] = {
        {"500ms", 500ms}, {"2s", 2s},          {"1m", 1min},    {"1h", 1h},      {"1ms", 1ms},
        {"24h", 24h},     {"1440m", 24h},      {"25h", 0ms},    {"0s", 0ms},     {"-1s", 0ms},
        {"1", 0ms},       {"1.5s", 1500ms},    {"s", 0ms},      {"", 0ms},       {"1 s", 0ms},
        {"1S", 0ms},      {"86400001ms", 0ms}, {"0.5s", 500ms}, {"0.25m", 15s},  {"1.5ms", 0ms},
        {"0.0005s", 0ms}, {".5s", 0ms},        {"1.s", 0ms},    {"1.5.0s", 0ms}, {"0.001s", 1ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        if (row.every > 0ms) {
            EXPECT_EQ(EveryOption(row.text), row.every);
            continue;
        }
        try {
            EveryOption(row.text);
            ADD_FAILURE() << "accepted";
        } catch (const OptionError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("--every: '") + row.text +
                          "' is not a duration from 1ms to 24h such as 500ms, 2s or 1m");
            EXPECT_FALSE(error.ShowUsage());
        }
    }
}

}  // namespace
}  // namespace vr52::test
