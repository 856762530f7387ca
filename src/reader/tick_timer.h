#pragma once

#include <chrono>
#include <cstdint>

namespace vr52 {

// Milliseconds of a monotonic clock. Injected so that tests can check the pause's timing
// without depending on the machine's speed.
class TickClock {
  public:
    virtual ~TickClock() = default;
    virtual std::chrono::milliseconds Now() const = 0;
    // Blocks until Now() has reached `time` (returns at once when it already has).
    virtual void SleepUntil(std::chrono::milliseconds time) const = 0;
};

// std::chrono::steady_clock.
const TickClock& SystemTickClock();

// One tick is 55 ms: the historical PC timer period, which the device's timing was built on.
inline constexpr std::chrono::milliseconds kTickLength{55};

// The longest a wait of `ticks` ticks can last: it may start just after a tick began.
constexpr std::chrono::milliseconds LongestTickWait(std::int32_t ticks) {
    return (ticks + 1) * kTickLength;
}

struct EventTimer {
    std::int32_t startTick = 0;
    std::int32_t expireTick = 0;
};

// Current tick count: Now() / 55, remainder dropped.
std::int32_t CurrentTick(const TickClock& clock);

void NewTimer(EventTimer& timer, std::int32_t ticks, const TickClock& clock);

// True once the current tick is greater than the expiry tick, so a wait of n ticks ends
// more than n*55 ms and at most (n+1)*55 ms after NewTimer.
bool TimerExpired(const EventTimer& timer, const TickClock& clock);

// Earliest clock time at which TimerExpired becomes true: lets a waiter sleep instead of spin.
std::chrono::milliseconds TimerExpiryTime(const EventTimer& timer);

}  // namespace vr52
