#include "support/blocked_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vr52::test {
namespace {

// The waits on descriptors that this system has.
const std::vector<long> kDescriptorWaits = {
#ifdef SYS_poll
    SYS_poll,
#endif
#ifdef SYS_select
    SYS_select,
#endif
#ifdef SYS_epoll_wait
    SYS_epoll_wait,
#endif
    SYS_ppoll,      SYS_pselect6, SYS_epoll_pwait,
};

// The number of the system call that `tid` is blocked in; -1 while it runs or cannot be seen.
long BlockedIn(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    // "running", or the number and the arguments.
    if (!(file >> number)) return -1;
    return number;
}

}  // namespace

pid_t ThisThreadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

bool WaitUntilWaitingOnDescriptors(pid_t tid, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        const long number = BlockedIn(tid);
        if (std::find(kDescriptorWaits.begin(), kDescriptorWaits.end(), number) !=
            kDescriptorWaits.end()) {
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

}  // namespace vr52::test
