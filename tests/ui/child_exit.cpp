/*
 * Waits for a child process with a time limit, or kills it outright, and reaps it in both cases.
 * The bounded wait alternates a non-blocking waitpid with a sleep on a process descriptor, or with
 * short naps where none could be opened.
 */
#include "child_exit.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace vr52::test {
namespace {

// Exit code 3 gives 3; death by SIGKILL, signal 9, gives 128 + 9 = 137.
int Status(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

}  // namespace

std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds bound) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + bound;
    // A process descriptor becomes readable when the child ends: no polling of waitpid.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // The child is checked before the deadline, so one that has already ended is reaped even with
    // a bound of zero.
    for (;;) {
        int raw = 0;
        const pid_t reaped = ::waitpid(pid, &raw, WNOHANG);
        if (reaped == pid) {
            if (fd >= 0) ::close(fd);
            return Status(raw);
        }
        if (reaped < 0 && errno != EINTR) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        if (fd >= 0) {
            pollfd ended{fd, POLLIN, 0};
            ::poll(&ended, 1, static_cast<int>(left.count()));
        } else {
            // Kernels before 5.3 have no process descriptors.
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
        }
    }
    if (fd >= 0) ::close(fd);
    return std::nullopt;
}

void KillAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int raw = 0;
    // Only an interrupted wait is repeated; any other error, such as no such child, ends the loop.
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace vr52::test
