#include <poll.h>
#include <time.h>

#include "poll_wait.h"
#include "port/stop_signals.h"

namespace vr52 {

bool SleepUntilStop(std::chrono::steady_clock::time_point until) {
    while (StopSignal() == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now);
        const timespec wait{static_cast<time_t>(left.count() / 1'000'000'000),
                            static_cast<long>(left.count() % 1'000'000'000)};
        pollfd stop{StopSignalFd(), POLLIN, 0};
        // EINTR (the stop signal itself) and the timeout alike go round the loop again.
        ::ppoll(&stop, 1, &wait, nullptr);
    }
    return false;
}

}  // namespace vr52
