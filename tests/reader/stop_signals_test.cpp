// Stop signals change process-wide state, so these tests have a program of their own and
// each case runs in a forked child.
#include "port/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "support/child_process.h"
#include "support/readable.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;
using test::kHangLimit;
using test::WaitReadable;

// Runs `body` in a forked child; its exit status is the number of the first failed check (0:
// all passed), so gtest's state in the parent stays untouched.
int InChild(const std::function<int()>& body) {
    return test::ChildProcess::Forked(body, test::ChildOptions().InheritAll()).Wait();
}

TEST(StopSignalsTest, NothingBeforeInstalling) {
    EXPECT_EQ(0, InChild([] {
                  if (StopSignalFd() != -1) return 1;
                  if (StopSignal() != 0) return 2;
                  return 0;
              }));
}

TEST(StopSignalsTest, EachStopSignalIsRecordedAndWakesAPoll) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        EXPECT_EQ(0, InChild([signal] {
                      InstallStopSignals();
                      const int fd = StopSignalFd();
                      if (fd < 0) return 1;
                      if (WaitReadable(fd, 0ms)) return 2;
                      if (StopSignal() != 0) return 3;
                      ::raise(signal);  // the process goes on: the signal is only recorded
                      if (StopSignal() != signal) return 4;
                      if (!WaitReadable(fd, kHangLimit)) return 5;
                      return 0;
                  }));
    }
}

TEST(StopSignalsTest, FirstSignalCountsAndTheDescriptorStaysReadable) {
    EXPECT_EQ(0, InChild([] {
                  InstallStopSignals();
                  InstallStopSignals();  // a second call changes nothing
                  const int fd = StopSignalFd();
                  ::raise(SIGTERM);
                  ::raise(SIGINT);
                  if (StopSignal() != SIGTERM) return 1;
                  // Every waiter sees it, not only the first one.
                  if (!WaitReadable(fd, kHangLimit)) return 2;
                  if (!WaitReadable(fd, kHangLimit)) return 3;
                  return 0;
              }));
}

TEST(StopSignalsTest, SignalFromAnotherProcessWakesABlockedPoll) {
    EXPECT_EQ(0, InChild([] {
                  InstallStopSignals();
                  const pid_t self = ::getpid();
                  const pid_t sender = ::fork();
                  if (sender == 0) {
                      ::kill(self, SIGTERM);
                      ::_exit(0);
                  }
                  // Only the signal can end this wait before the hang limit.
                  const bool woke = WaitReadable(StopSignalFd(), kHangLimit);
                  ::waitpid(sender, nullptr, 0);
                  if (!woke) return 1;
                  if (StopSignal() != SIGTERM) return 2;
                  return 0;
              }));
}

// A program started with a stop signal blocked and pending (as a parent may leave it) still
// sees it: the read must not go on as if none had come.
TEST(StopSignalsTest, SignalPendingWhileBlockedCountsOnInstalling) {
    EXPECT_EQ(0, InChild([] {
                  sigset_t blocked;
                  ::sigemptyset(&blocked);
                  ::sigaddset(&blocked, SIGTERM);
                  ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
                  ::raise(SIGTERM);
                  InstallStopSignals();
                  if (StopSignal() != SIGTERM) return 1;
                  if (!WaitReadable(StopSignalFd(), kHangLimit)) return 2;
                  return 0;
              }));
}

TEST(StopSignalsTest, SignalIgnoredFromTheStartStaysIgnored) {
    EXPECT_EQ(0, InChild([] {
                  ::signal(SIGHUP, SIG_IGN);  // as under nohup
                  InstallStopSignals();
                  ::raise(SIGHUP);
                  if (StopSignal() != 0) return 1;
                  if (WaitReadable(StopSignalFd(), 0ms)) return 2;
                  ::raise(SIGINT);
                  if (StopSignal() != SIGINT) return 3;
                  return 0;
              }));
}

}  // namespace
}  // namespace vr52::test
