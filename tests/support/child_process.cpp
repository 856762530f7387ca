#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "support/lock_files.h"

extern char** environ;

namespace vr52::test {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe(bool wanted) {
    if (!wanted) return {};
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    return {fds[0], fds[1]};
}

bool WaitWritable(int fd, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    pollfd entry{fd, POLLOUT, 0};
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready >= 0 || errno != EINTR) return ready == 1;
    }
}

void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::vector<std::string> ChildEnvironment(const ChildOptions& options) {
    auto named = [](const std::string& entry, const std::string& name) {
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
               entry[name.size()] == '=';
    };
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        const bool replaced =
            std::find(options.unset.begin(), options.unset.end(), name) != options.unset.end() ||
            std::any_of(options.environment.begin(), options.environment.end(),
                        [&](const std::string& mine) { return named(mine, name); });
        if (!replaced) result.push_back(text);
    }
    result.insert(result.end(), options.environment.begin(), options.environment.end());
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Forks every child on one thread that lives as long as the process. A child ends with the
// test (SIGKILL as its parent-death signal, also when the test program is killed), but that
// signal comes when the thread that forked it ends, and tests start children from threads of
// their own that end long before them.
class Forker {
  public:
    struct Started {
        pid_t pid = -1;
        int error = 0;    // when pid is -1
        int report = -1;  // the read end of a close-on-exec pipe whose write end the child has
    };

    static Forker& Instance() {
        // Never destroyed: the thread runs until the process ends.
        static Forker* forker = new Forker;
        return *forker;
    }

    // Runs `inChild(report)` in a child forked on the forker's thread, in a process group of
    // its own, with the caller's signal mask; a child whose inChild returns ends with 127.
    Started Fork(const std::function<void(int report)>& inChild) {
        Request request{&inChild, {}, {}, false};
        ::pthread_sigmask(SIG_SETMASK, nullptr, &request.mask);
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return pending_ == nullptr; });
        pending_ = &request;
        changed_.notify_all();
        changed_.wait(lock, [&] { return request.done; });
        return request.started;
    }

  private:
    struct Request {
        const std::function<void(int)>* inChild;
        sigset_t mask;
        Started started;
        bool done;
    };

    Forker() {
        // No signal meant for the test may land on this thread: all blocked while it starts,
        // and so for ever on it.
        sigset_t all;
        sigset_t before;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &before);
        std::thread([this] { Serve(); }).detach();
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

    void Serve() {
        const pid_t parent = ::getpid();
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return pending_ != nullptr && !pending_->done; });
            Request& request = *pending_;
            // Made here, so no other fork can copy its write end.
            std::array<int, 2> report{};
            if (::pipe2(report.data(), O_CLOEXEC) != 0) {
                request.started.error = errno;
            } else {
                const pid_t pid = ::fork();
                if (pid == 0) {
                    ::setpgid(0, 0);  // its own process group; the group id is its pid
                    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                    if (::getppid() != parent) ::_exit(127);  // the test ended before prctl
                    ::pthread_sigmask(SIG_SETMASK, &request.mask, nullptr);
                    ::close(report[0]);
                    (*request.inChild)(report[1]);
                    ::_exit(127);
                }
                if (pid > 0) ::setpgid(pid, pid);  // on both sides: whichever runs first
                request.started.error = errno;
                request.started.pid = pid;
                ::close(report[1]);
                if (pid > 0) {
                    request.started.report = report[0];
                } else {
                    ::close(report[0]);
                }
            }
            request.done = true;
            pending_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    Request* pending_ = nullptr;
};

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment)
    : ChildProcess(arguments, ChildOptions().With(environment)) {}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const ChildOptions& options) {
    if (arguments.empty()) throw std::invalid_argument("no program to start");
    // Looked up before the fork: the child keeps to calls that are safe after one.
    std::string program = arguments[0];
    if (program.find('/') == std::string::npos) {
        const std::optional<std::string> found = FindOnPath(program);
        if (!found)
            throw std::runtime_error("cannot start " + program + ": " + std::strerror(ENOENT));
        program = *found;
    }
    Pipe in = MakePipe(options.pipeInput);
    Pipe out = MakePipe(options.pipeOutput);
    Pipe err = MakePipe(options.pipeError);
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = ChildEnvironment(options);
    std::vector<char*> argv = Pointers(argumentTexts);
    std::vector<char*> envp = Pointers(environmentTexts);
    const bool promptly = options.promptly;

    const Forker::Started started = Forker::Instance().Fork([&](int report) {
        // Round-robin where the system allows it; without the privilege, the usual.
        if (promptly) {
            sched_param priority{};
            priority.sched_priority = 1;
            ::sched_setscheduler(0, SCHED_RR, &priority);
        }
        if (in.read >= 0) ::dup2(in.read, STDIN_FILENO);
        if (out.write >= 0) ::dup2(out.write, STDOUT_FILENO);
        if (err.write >= 0) ::dup2(err.write, STDERR_FILENO);
        // A line the test holds open stays the test's alone.
        ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(report - 1), 0);
        ::close_range(static_cast<unsigned>(report + 1), ~0U, 0);
        ::execve(program.c_str(), argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t told = ::write(report, &error, sizeof error);
    });
    Close(in.read);
    Close(out.write);
    Close(err.write);
    pid_ = started.pid;
    // The report pipe ends without a word once the program runs (close-on-exec), with errno
    // when it could not.
    int error = started.pid < 0 ? started.error : 0;
    if (started.pid > 0) {
        ssize_t got = -1;
        do {
            got = ::read(started.report, &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        if (got != static_cast<ssize_t>(sizeof error)) error = 0;
        ::close(started.report);
        if (error != 0) {
            int ignored = 0;
            while (::waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (error != 0) {
        Close(in.write);
        Close(out.read);
        Close(err.read);
        pid_ = -1;
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
    }
    Adopt(in.write, out.read, err.read);
}

ChildProcess ChildProcess::Forked(const std::function<int()>& body, const ChildOptions& options) {
    return ChildProcess(Forking{}, body, options);
}

ChildProcess::ChildProcess(Forking, const std::function<int()>& body, const ChildOptions& options) {
    Pipe in = MakePipe(options.pipeInput);
    Pipe out = MakePipe(options.pipeOutput);
    Pipe err = MakePipe(options.pipeError);
    const Forker::Started started = Forker::Instance().Fork([&](int report) {
        ::close(report);
        // The parent's ends must go, or the body would never see the end of its input.
        if (in.read >= 0) ::dup2(in.read, STDIN_FILENO);
        if (out.write >= 0) ::dup2(out.write, STDOUT_FILENO);
        if (err.write >= 0) ::dup2(err.write, STDERR_FILENO);
        for (const int fd : {in.read, in.write, out.read, out.write, err.read, err.write}) {
            if (fd > STDERR_FILENO) ::close(fd);
        }
        ::_exit(body());
    });
    Close(in.read);
    Close(out.write);
    Close(err.write);
    if (started.pid < 0) {
        Close(in.write);
        Close(out.read);
        Close(err.read);
        throw std::runtime_error(std::string("fork: ") + std::strerror(started.error));
    }
    ::close(started.report);
    pid_ = started.pid;
    Adopt(in.write, out.read, err.read);
}

void ChildProcess::Adopt(int in, int out, int err) {
    in_ = in;
    // Written without blocking, so that a child that stops reading cannot hold a Write.
    if (in_ >= 0) ::fcntl(in_, F_SETFL, ::fcntl(in_, F_GETFL) | O_NONBLOCK);
    out_ = out;
    err_ = err;
    if (out_ < 0 && err_ < 0) {
        ended_ = true;
        return;
    }
    const Pipe wake = MakePipe(true);
    wakeRead_ = wake.read;
    wake_ = wake.write;
    collector_ = std::thread([this] { Collect(); });
}

void ChildProcess::Collect() {
    std::array<pollfd, 3> fds{{{out_, POLLIN, 0}, {err_, POLLIN, 0}, {wakeRead_, POLLIN, 0}}};
    std::array<char, 4096> buffer{};
    auto keep = [&](std::size_t i, std::size_t count) {
        const std::lock_guard lock(mutex_);
        (i == 0 ? outText_ : errText_).append(buffer.data(), count);
        changed_.notify_all();
    };
    // Until both pipes have ended or the child has ended (the wake pipe).
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[2].revents != 0) break;
        for (std::size_t i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t count = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (count > 0) {
                keep(i, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                fds[i].fd = -1;  // closed by the owner once the collector has ended
            }
        }
    }
    // The child has ended: only what the pipes hold now is its. A process it started may keep
    // them open, and write to them, for ever.
    for (std::size_t i = 0; i < 2; ++i) {
        if (fds[i].fd < 0) continue;
        int held = 0;
        if (::ioctl(fds[i].fd, FIONREAD, &held) != 0) continue;
        auto left = static_cast<std::size_t>(held);
        while (left > 0) {
            const ssize_t count = ::read(fds[i].fd, buffer.data(), std::min(left, buffer.size()));
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            keep(i, static_cast<std::size_t>(count));
            left -= static_cast<std::size_t>(count);
        }
    }
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) Terminate();
    Close(in_);
    Close(out_);
    Close(err_);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::size_t end = std::string::npos;
    changed_.wait_for(lock, timeout, [&] {
        end = outText_.find('\n', outTaken_);
        return end != std::string::npos || ended_;
    });
    if (end == std::string::npos) return std::nullopt;
    std::string line = outText_.substr(outTaken_, end - outTaken_);
    outTaken_ = end + 1;
    return line;
}

std::string ChildProcess::OutputText() const {
    const std::lock_guard lock(mutex_);
    return outText_;
}

std::string ChildProcess::ErrorText() const {
    const std::lock_guard lock(mutex_);
    return errText_;
}

bool ChildProcess::WaitForError(std::string_view text, std::size_t from,
                                std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    auto found = [&] {
        return errText_.size() >= from && errText_.find(text, from) != std::string::npos;
    };
    changed_.wait_for(lock, bound, [&] { return ended_ || found(); });
    return found();
}

void ChildProcess::CloseInput() {
    Close(in_);
}

bool ChildProcess::Write(std::string_view data, std::chrono::milliseconds bound) {
    // A child that has stopped reading must fail the write, not end the test with SIGPIPE.
    sigset_t brokenPipe;
    sigset_t before;
    ::sigemptyset(&brokenPipe);
    ::sigaddset(&brokenPipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &brokenPipe, &before);
    bool written = true;
    int error = 0;
    while (!data.empty() && written) {
        const ssize_t put = ::write(in_, data.data(), data.size());
        if (put > 0) {
            data.remove_prefix(static_cast<std::size_t>(put));
            continue;
        }
        error = errno;
        if (put < 0 && error == EINTR) continue;
        // The pipe is full (our end does not block): wait for room, as long as only a child
        // that has stopped reading takes.
        written = put < 0 && error == EAGAIN && WaitWritable(in_, bound);
    }
    if (!written && error == EPIPE) {
        const timespec now{};
        ::sigtimedwait(&brokenPipe, nullptr, &now);  // the pending SIGPIPE, taken
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
}

std::optional<int> ChildProcess::Reap() {
    if (status_) return status_;
    // Seen ended but not yet reaped, its pid stays its group's id: nobody else can have it.
    siginfo_t info{};
    int seen = -1;
    do {
        seen = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (seen < 0 && errno == EINTR);
    if (seen != 0 || info.si_pid != pid_) return std::nullopt;
    // What it left behind in its group goes with it; a process that made itself a group or a
    // session of its own is out of reach, and the collector does not wait for it.
    ::kill(-pid_, SIGKILL);
    int raw = 0;
    rusage usage{};
    pid_t reaped = -1;
    do {
        reaped = ::wait4(pid_, &raw, 0, &usage);  // it has ended: no wait
    } while (reaped < 0 && errno == EINTR);
    if (reaped != pid_) return std::nullopt;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    maxResidentKiB_ = usage.ru_maxrss;
    EndCollector();
    return status_;
}

void ChildProcess::EndCollector() {
    if (collector_.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &byte, 1);
        collector_.join();
    }
    Close(wake_);
    Close(wakeRead_);
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds bound) {
    if (status_) return status_;
    const auto deadline = Clock::now() + bound;
    // A process descriptor becomes readable when the child ends: no polling of waitpid.
    // Through syscall(2): glibc 2.36 declares pidfd_open without C linkage for C++.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    std::optional<int> result;
    for (;;) {
        result = Reap();
        if (result) break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        if (ended >= 0) {
            pollfd ready{ended, POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(left.count()));
        } else {
            // Kernels before 5.3 have no process descriptors.
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
        }
    }
    if (ended >= 0) ::close(ended);
    return result;
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
    CloseInput();
    if (const std::optional<int> status = WaitFor(limit)) return *status;
    Kill();
    const std::lock_guard lock(mutex_);
    errText_ += "\n[killed: still running after " +
                std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) + " s]\n";
    return *status_;
}

int ChildProcess::Terminate(std::chrono::milliseconds limit) {
    if (status_) return *status_;
    ::kill(pid_, SIGTERM);
    return Wait(limit);
}

int ChildProcess::Kill() {
    if (status_) return *status_;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);  // should it have left its group
    if (const std::optional<int> status = WaitFor(kHangLimit)) {
        // A port it held keeps its lock file, in folders that every run of the tests shares:
        // another's line of that name later would find it.
        for (const std::string& lock : LockFilesHeldBy(pid_)) ::unlink(lock.c_str());
        return *status;
    }
    // Not even SIGKILL ended it (held in the kernel, or by a tracer): left behind, not waited
    // for.
    status_ = kNotEnded;
    EndCollector();
    return *status_;
}

pid_t EndedProcessId() {
    ChildProcess ended = ChildProcess::Forked([] { return 0; }, ChildOptions().InheritAll());
    ended.Wait();
    return ended.Pid();
}

std::optional<std::string> FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const std::size_t end = rest.find(':');
        const std::filesystem::path candidate =
            std::filesystem::path(rest.substr(0, end)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
    }
    return std::nullopt;
}

Finished RunToEnd(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment) {
    return RunToEnd(arguments, ChildOptions().With(environment));
}

Finished RunToEnd(const std::vector<std::string>& arguments, const ChildOptions& options,
                  std::chrono::milliseconds limit) {
    ChildProcess child(arguments, options);
    const int status = child.Wait(limit);
    return {status, child.OutputText(), child.ErrorText()};
}

}  // namespace vr52::test
