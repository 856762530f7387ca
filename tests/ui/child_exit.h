#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace vr52::test {

// Waits until the child `pid` has ended and reaps it; its exit status, or 128 + the signal
// number when a signal ended it. std::nullopt when `bound` passed first (a guard against a
// hung test, never a measure of speed): the child is then still running and not reaped.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds bound);

// Ends a child that may still run: SIGKILL and reap. For the clean-up of a failed test.
void KillAndReap(pid_t pid);

}  // namespace vr52::test
