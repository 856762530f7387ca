#include "reader/tick_timer.h"

#include <thread>

namespace vr52 {
namespace {

class SteadyTickClock final : public TickClock {
  public:
    std::chrono::milliseconds Now() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    void SleepUntil(std::chrono::milliseconds time) const override {
        // sleep_until on steady_clock resumes after EINTR by itself.
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(time));
    }
};

}  // namespace

const TickClock& SystemTickClock() {
    static const SteadyTickClock clock;
    return clock;
}

std::int32_t CurrentTick(const TickClock& clock) {
    return static_cast<std::int32_t>(clock.Now() / kTickLength);
}

void NewTimer(EventTimer& timer, std::int32_t ticks, const TickClock& clock) {
    timer.startTick = CurrentTick(clock);
    timer.expireTick = timer.startTick + ticks;
}

bool TimerExpired(const EventTimer& timer, const TickClock& clock) {
    return CurrentTick(clock) > timer.expireTick;
}

std::chrono::milliseconds TimerExpiryTime(const EventTimer& timer) {
    return (timer.expireTick + 1) * kTickLength;
}

}  // namespace vr52
