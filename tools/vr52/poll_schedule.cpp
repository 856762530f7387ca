#include "poll_schedule.h"

namespace vr52 {

PollSchedule::PollSchedule(Clock::time_point start, Clock::duration interval)
    : start_(start), interval_(interval) {}

PollSchedule::Turn PollSchedule::Next(Clock::time_point now) {
    Turn turn;
    turn.slot = nextSlot_;
    const Clock::time_point due = start_ + nextSlot_ * interval_;
    if (now <= due) {
        turn.start = due;
        ++nextSlot_;
        return turn;
    }
    turn.start = now;
    turn.late = now - due;
    // The grid is kept: the slot after the one `now` falls in, never a slot already passed.
    nextSlot_ = (now - start_) / interval_ + 1;
    return turn;
}

}  // namespace vr52
