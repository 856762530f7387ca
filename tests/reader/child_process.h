#pragma once

// Runs a program of ours (the command-line tool, a port holder) as a child
// process with pipes on its standard streams. Waits use poll(2) with a deadline; the child is
// stopped by its process id.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vr52::testing {

class ChildProcess {
  public:
    // `environment`: "NAME=value" entries added to (or replacing in) this process's own.
    explicit ChildProcess(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {});
    ~ChildProcess();  // SIGTERM if still running, then waits
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Next line of standard output (without its newline); nullopt at end or after `timeout`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Standard error so far (what has arrived without waiting).
    const std::string& ErrorText();
    void CloseInput();
    // Reads both streams to their end and returns the exit status (128 + signal if killed).
    // A child still running after kHangLimit is killed with SIGKILL, and standard error says so.
    int Wait();
    void Terminate();

    const std::string& OutputText() const { return out_; }

  private:
    // Moves what the pipes hold into out_/err_, waiting up to `timeout`; false at the end of
    // both streams.
    bool Pump(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int in_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
    std::size_t outTaken_ = 0;  // bytes of out_ already returned as lines
    std::optional<int> status_;
};

// Runs a program to its end: exit status, standard output, standard error.
struct Finished {
    int status;
    std::string out;
    std::string err;
};
Finished RunToEnd(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {});

}  // namespace vr52::testing
