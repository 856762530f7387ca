#pragma once

#include <chrono>

namespace vr52 {

// Sleeps until `until` without spinning; false as soon as a stop signal has come (see
// port/stop_signals.h), at once, whatever is left of the wait.
bool SleepUntilStop(std::chrono::steady_clock::time_point until);

}  // namespace vr52
