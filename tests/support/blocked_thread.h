#pragma once

// Whether a thread of this process waits in the system: for a test that must raise something
// only once the code under test has begun to wait, not before. Linux only (/proc).

#include <sys/types.h>

#include <chrono>

namespace vr52::test {

// The calling thread's id, as WaitUntilWaitingOnDescriptors takes it.
pid_t ThisThreadId();

// Waits until thread `tid` of this process is blocked in one of the system's waits on
// descriptors (poll, ppoll, select, epoll_wait, epoll_pwait); false when `bound` passed first.
// The system tells nobody when a thread begins to wait, so this looks at
// /proc/self/task/TID/syscall again and again, giving the processor away in between.
bool WaitUntilWaitingOnDescriptors(pid_t tid, std::chrono::milliseconds bound);

}  // namespace vr52::test
