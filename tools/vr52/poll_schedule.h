#pragma once

#include <chrono>
#include <cstdint>

namespace vr52 {

// When the reads of `vr52 poll` start: slot n at start + n × interval, whatever each read
// took, so that the reads do not drift. A read that ends after the next slot has come makes
// the next read start at once, noted by how late it is; the slots after it stay on the grid.
// Pure arithmetic on the time points given: the caller's clock, a test's injected one.
class PollSchedule {
  public:
    using Clock = std::chrono::steady_clock;

    struct Turn {
        std::int64_t slot = 0;    // n of start + n × interval
        Clock::time_point start;  // when the read should start
        Clock::duration late{};   // how far after its slot it starts (0 when on time)
    };

    PollSchedule(Clock::time_point start, Clock::duration interval);

    // The next read's turn, asked when the previous read ended (or before the first) at `now`.
    // On time: the next slot. Overrun: starts at `now`, late by now minus that slot; slots
    // that passed meanwhile are left out, and the next turn is the first slot after `now`.
    Turn Next(Clock::time_point now);

  private:
    Clock::time_point start_;
    Clock::duration interval_;
    std::int64_t nextSlot_ = 0;
};

}  // namespace vr52
