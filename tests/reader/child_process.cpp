/*
 * Runs a program with its three standard streams on pipes and collects what it writes. Pump is the
 * one place that reads: ReadLine, ErrorText and Wait call it and then look at the collected text.
 * Wait closes the child's input, pumps until both output pipes end and then reaps the process; the
 * exit status is kept, so later calls return at once.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "hang_limit.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace vr52::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Takes an error number as posix_spawn returns it, not through errno.
void Check(int result, const char* what) {
    if (result != 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(result));
}

// Keyed by name, so an extra entry replaces the inherited one: "LC_ALL=C" drops whatever LC_ALL
// held before.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::map<std::string, std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        entries[text.substr(0, text.find('='))] = text;
    }
    for (const std::string& text : extra) entries[text.substr(0, text.find('='))] = text;
    std::vector<std::string> merged;
    for (const auto& [name, text] : entries) merged.push_back(text);
    return merged;
}

// The pointers lead into the given strings, which must outlive them unchanged; the null at the end
// is what the spawn call stops at.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its own
    // input open and not see it end. The copies made by dup2 below do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = MergedEnvironment(environment);
    // The first argument is used as a path, without a search of PATH.
    const int spawned =
        ::posix_spawn(&pid_, argumentTexts[0].c_str(), &actions, nullptr,
                      Pointers(argumentTexts).data(), Pointers(environmentTexts).data());
    // The child's ends are closed here after the spawn, since a write end left open in this
    // process would keep the reads from reaching end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    outFd_ = out[0];
    errFd_ = err[0];
    Check(spawned, ("cannot start " + arguments[0]).c_str());
}

ChildProcess::~ChildProcess() {
    Terminate();
    for (const int fd : {in_, outFd_, errFd_}) {
        if (fd >= 0) ::close(fd);
    }
}

bool ChildProcess::Pump(std::chrono::milliseconds timeout) {
    // poll skips negative descriptors, so a stream that has ended needs no special case.
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) return false;
    const int ready = ::poll(fds, 2, static_cast<int>(timeout.count()));
    // An interrupted poll counts as nothing ready, and the caller simply pumps again.
    if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");
    for (int i = 0; i < 2 && ready > 0; ++i) {
        if (fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(fds[i].fd);
            (i == 0 ? outFd_ : errFd_) = -1;
        }
    }
    return outFd_ >= 0 || errFd_ >= 0;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        const std::size_t end = out_.find('\n', outTaken_);
        if (end != std::string::npos) {
            std::string line = out_.substr(outTaken_, end - outTaken_);
            // The text stays in out_ and just the mark moves on: after "a\nb" the first call
            // returns "a", and "b" waits for its line end.
            outTaken_ = end + 1;
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The deadline is fixed at the start, so output that trickles in does not prolong the
        // wait.
        if (left <= std::chrono::milliseconds::zero() || !Pump(left)) return std::nullopt;
    }
}

const std::string& ChildProcess::ErrorText() {
    while (Pump(std::chrono::milliseconds(0)) && errFd_ >= 0) {
        pollfd fd = {errFd_, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0) break;
    }
    return err_;
}

void ChildProcess::CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

int ChildProcess::Wait() {
    if (status_) return *status_;
    CloseInput();
    auto deadline = Clock::now() + test::kHangLimit;
    bool killed = false;
    while (true) {
        // Rounded up, so that a last fraction of a millisecond is not taken for a timeout.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            if (killed) break;  // its pipes live on in a process of its own making
            // Hung: killing it closes its pipes, so the pumping ends.
            ::kill(pid_, SIGKILL);
            killed = true;
            err_ += "\n[killed: still running after " + std::to_string(test::kHangLimit.count()) +
                    " s]\n";
            // A second limit for the pipes to close after the kill.
            deadline = Clock::now() + test::kHangLimit;
            continue;
        }
        if (!Pump(left)) break;
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by signal is reported as a shell does: SIGTERM, 15, gives 143.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return *status_;
}

void ChildProcess::Terminate() {
    if (status_ || pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Reaps the child, so that no zombie is left behind.
    Wait();
}

Finished RunToEnd(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment) {
    ChildProcess child(arguments, environment);
    // Waiting comes first, because it is what collects the complete output.
    const int status = child.Wait();
    return {status, child.OutputText(), child.ErrorText()};
}

}  // namespace vr52::testing
