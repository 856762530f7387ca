#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/hang_limit.h"

namespace vr52::test {

// The vr52-sim built together with the tests.
std::string SimExecutable();

// One running vr52-sim, scheduled round-robin where the system allows it: the programs under
// test wait 1 s for a reply, a bound no test can change. The constructor starts it with the
// given options and returns once its readiness line (the device path to open) has come on its
// standard output; it throws std::runtime_error, carrying the simulator's log, when the
// simulator ends before that or has not become ready within kHangLimit. Standard error is
// collected as the log. Stop() or the destructor sends SIGTERM to the pid and waits for the
// exit (SIGKILL after kHangLimit). Descriptors of the test process are not inherited.
class SimProcess {
  public:
    explicit SimProcess(const std::vector<std::string>& options = {});
    ~SimProcess() = default;  // the child's own end: SIGTERM, then the wait
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The readiness line without its newline: what the reader should open, a device path or,
    // with --tcp and --modbus-tcp, the link.
    const std::string& DevicePath() const { return devicePath_; }
    pid_t Pid() const { return child_.Pid(); }

    // The log so far, and its length, to wait for what comes after a given point.
    std::string Log() const { return child_.ErrorText(); }
    std::size_t LogSize() const { return child_.ErrorText().size(); }
    // Waits until text appears in the log at or after offset from. Returns false when the
    // simulator has ended without it or when bound has passed (a guard against a hung test,
    // not a measure of speed).
    bool WaitForLog(std::string_view text, std::size_t from = 0,
                    std::chrono::milliseconds bound = kHangLimit) const {
        return child_.WaitForError(text, from, bound);
    }
    // The same for `count` occurrences of text, each after the one before.
    bool WaitForLogTimes(std::string_view text, std::size_t count, std::size_t from = 0) const {
        for (std::size_t i = 0; i < count; ++i) {
            if (!WaitForLog(text, from)) return false;
            from = Log().find(text, from) + 1;
        }
        return true;
    }

    // SIGTERM, then waits for the exit. Returns the exit status, or 128 + the signal number
    // when a signal ended it. Later calls return the same value.
    int Stop() { return child_.Terminate(); }

  private:
    test::ChildProcess child_;
    std::string devicePath_;
};

// A run of vr52-sim that ends by itself (--help, a bad command line); killed after kHangLimit.
using SimRun = test::Finished;
SimRun RunSimToEnd(const std::vector<std::string>& options);

}  // namespace vr52::test
