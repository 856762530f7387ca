#include "support/readable.h"

#include <poll.h>

#include <algorithm>

#include <cerrno>

namespace vr52::test {

bool WaitReadable(int fd, std::chrono::milliseconds bound) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + bound;
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready >= 0 || errno != EINTR)
            return ready == 1 && (entry.revents & (POLLIN | POLLHUP)) != 0;
    }
}

}  // namespace vr52::test
