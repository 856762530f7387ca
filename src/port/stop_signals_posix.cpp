#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "port/stop_signals.h"

namespace vr52 {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Lock-free atomics are the only shared state a handler may touch besides write(2).
std::atomic<int> firstSignal{0};
std::atomic<int> readEnd{-1};
std::atomic<int> writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    if (firstSignal.compare_exchange_strong(none, signal)) {
        // One byte is enough: the pipe stays readable because nobody drains it.
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(writeEnd.load(), &byte, 1);
    }
    errno = savedErrno;
}

void Install() {
    int ends[2];
    if (::pipe(ends) != 0) return;  // no stop by signal then
    // Not inherited by the programs we start; and a handler's write never blocks.
    for (const int end : ends) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, O_NONBLOCK);
    }
    readEnd.store(ends[0]);
    writeEnd.store(ends[1]);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) ::sigaddset(&action.sa_mask, signal);
    // Restarted calls elsewhere stay undisturbed; poll(2) is never restarted, so the waits
    // on the line still wake and see the pipe.
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) {
        // A signal ignored from the start (nohup, a background job) stays ignored.
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signal, &action, nullptr);
    }
    // A stop signal left blocked by whoever started us would never end a read; one already
    // pending arrives now and is recorded like any later one.
    sigset_t stops;
    ::sigemptyset(&stops);
    for (const int signal : kStopSignals) ::sigaddset(&stops, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

}  // namespace

void InstallStopSignals() {
    static std::once_flag once;
    std::call_once(once, Install);
}

int StopSignal() {
    return firstSignal.load();
}

int StopSignalFd() {
    return readEnd.load();
}

// POSIX systems wait on StopSignalFd() instead.
void* StopSignalEvent() {
    return nullptr;
}

}  // namespace vr52
