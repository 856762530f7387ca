#pragma once

// Starts a child process for a test (a program of ours, a helper such as Xvfb, or a function
// in a forked copy of the test), collects what it writes, waits for it with a limit and stops
// it by its process id. Every wait is bounded; a child that outlives its limit is killed. Each
// child leads a process group of its own: what it started and left in that group is killed
// once it has ended. On Linux a child also ends with the test program (SIGKILL as its
// parent-death signal), even when that program is killed.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/hang_limit.h"

namespace vr52::test {

struct ChildOptions {
    // "NAME=value" entries added to (or replacing in) this process's environment.
    std::vector<std::string> environment;
    // Names taken out of the environment.
    std::vector<std::string> unset;
    // Which standard streams get a pipe to the test; the others are the test's own.
    bool pipeInput = true;
    bool pipeOutput = true;
    bool pipeError = true;
    // Round-robin scheduling where the system allows it (else the usual): a simulated device
    // must answer within the programs' fixed reply bound however busy the processors are.
    bool promptly = false;

    // For options in one expression: ChildOptions().With({"LC_ALL=C"}).InheritOutput()
    ChildOptions& With(std::vector<std::string> entries) {
        environment.insert(environment.end(), entries.begin(), entries.end());
        return *this;
    }
    ChildOptions& Without(std::vector<std::string> names) {
        unset.insert(unset.end(), names.begin(), names.end());
        return *this;
    }
    ChildOptions& InheritInput() {
        pipeInput = false;
        return *this;
    }
    ChildOptions& InheritOutput() {
        pipeOutput = false;
        return *this;
    }
    ChildOptions& InheritError() {
        pipeError = false;
        return *this;
    }
    ChildOptions& InheritAll() { return InheritInput().InheritOutput().InheritError(); }
    ChildOptions& Promptly() {
        promptly = true;
        return *this;
    }
};

class ChildProcess {
  public:
    // arguments[0] is a path, or a name looked up in PATH. No descriptor of the test beyond the
    // three standard ones reaches the child. Throws std::runtime_error when it cannot start.
    explicit ChildProcess(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {});
    ChildProcess(const std::vector<std::string>& arguments, const ChildOptions& options);
    // Runs body() in a forked copy of this process, whose exit status is its result; for
    // tests of process-wide state. The body should keep to system calls: only one thread
    // lives on in the copy (the support's own, with the caller's signal mask). Of the options only the pipes count; the copy keeps this
    // process's environment and descriptors.
    static ChildProcess Forked(const std::function<int()>& body, const ChildOptions& options = {});

    ~ChildProcess();  // Terminate() if still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // Next line of standard output (without its newline); nullopt at its end or after
    // `timeout`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Everything on standard output or standard error so far.
    std::string OutputText() const;
    std::string ErrorText() const;
    // Waits until `text` appears on standard error at or after offset `from`; false when the
    // stream has ended without it or `bound` has passed.
    bool WaitForError(std::string_view text, std::size_t from = 0,
                      std::chrono::milliseconds bound = kHangLimit) const;
    // Writes all of `data` to standard input; false when the child no longer reads it: it has
    // closed it, or taken nothing for `bound`.
    bool Write(std::string_view data, std::chrono::milliseconds bound = kHangLimit);
    void CloseInput();

    // The exit status (128 + the signal number when a signal ended it) once the child has
    // ended; nullopt when it still runs after `bound`. Later calls return the same status.
    std::optional<int> WaitFor(std::chrono::milliseconds bound);
    // Closes standard input and waits for the end; a child still running after `limit` is
    // killed with SIGKILL, and its standard error says so.
    int Wait(std::chrono::milliseconds limit = kHangLimit);
    // SIGTERM, then Wait(limit).
    int Terminate(std::chrono::milliseconds limit = kHangLimit);
    // SIGKILL to the child's group and the end; for a child that has hung. A child that not
    // even SIGKILL ends within kHangLimit is left behind with the status kNotEnded.
    int Kill();
    static constexpr int kNotEnded = -1;
    // The largest resident size the child reached, in KiB; 0 until it has ended.
    long MaxResidentKiB() const { return maxResidentKiB_; }

  private:
    struct Forking {};
    ChildProcess(Forking, const std::function<int()>& body, const ChildOptions& options);
    // The pipes' parent ends; starts the collector.
    void Adopt(int in, int out, int err);
    void Collect();
    // Reaps the child if it has ended, without waiting; its status then.
    std::optional<int> Reap();
    // Wakes the collector, which takes what the pipes hold, and joins it.
    void EndCollector();

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    int wake_ = -1;  // tells the collector that the child has ended
    int wakeRead_ = -1;
    std::optional<int> status_;
    long maxResidentKiB_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string outText_;
    std::string errText_;
    std::size_t outTaken_ = 0;  // bytes of outText_ already returned as lines
    bool ended_ = false;        // the collector has read all there is
    std::thread collector_;
};

// The id of a child of ours that has ended and been reaped: the owner named in a stale lock.
pid_t EndedProcessId();

// The path of `program` in one of PATH's folders where this user may run it; nullopt when none.
std::optional<std::string> FindOnPath(const std::string& program);

// A program run to its end: exit status, standard output, standard error.
struct Finished {
    int status;
    std::string out;
    std::string err;
};
Finished RunToEnd(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {});
Finished RunToEnd(const std::vector<std::string>& arguments, const ChildOptions& options,
                  std::chrono::milliseconds limit = kHangLimit);

}  // namespace vr52::test
