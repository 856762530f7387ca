#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

extern char** environ;

namespace vr52::test {

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    return {fds[0], fds[1]};
}

// Starts the simulator with standard output and error on the write ends of the pipes; the
// child inherits no other descriptor, so a line the test holds open stays the test's alone.
pid_t Spawn(const std::vector<std::string>& options, const Pipe& out, const Pipe& err) {
    std::vector<std::string> args{SimExecutable()};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The programs under test wait 1 s for a reply, a bound no test can change. Round-robin
    // scheduling lets the simulated device answer as soon as it is woken, whatever else keeps
    // the processors busy; where the system does not allow it (no privilege), it runs as any
    // process does.
    posix_spawnattr_t promptly;
    posix_spawnattr_init(&promptly);
    sched_param priority{};
    priority.sched_priority = 1;
    posix_spawnattr_setschedpolicy(&promptly, SCHED_RR);
    posix_spawnattr_setschedparam(&promptly, &priority);
    posix_spawnattr_setflags(&promptly, POSIX_SPAWN_SETSCHEDULER | POSIX_SPAWN_SETSCHEDPARAM);
    pid_t pid = -1;
    int error = ::posix_spawn(&pid, argv[0], &actions, &promptly, argv.data(), environ);
    posix_spawnattr_destroy(&promptly);
    if (error == EPERM)
        error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out.write);
    ::close(err.write);
    if (error != 0) {
        ::close(out.read);
        ::close(err.read);
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
    }
    return pid;
}

// Waits for the exit; a child that has not ended within bound is killed first.
int WaitExit(pid_t pid, std::chrono::milliseconds bound) {
    // Through syscall(2): glibc 2.36 declares pidfd_open without C linkage for C++.
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (exited >= 0) {
        pollfd ready{exited, POLLIN, 0};
        int count = 0;
        do {
            count = ::poll(&ready, 1, static_cast<int>(bound.count()));
        } while (count < 0 && errno == EINTR);
        if (count == 0) ::kill(pid, SIGKILL);
        ::close(exited);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Reads both pipes until both have ended, handing each chunk to sink(isErr, bytes). With a
// bound, gives up when it has passed and returns false.
template <typename Sink>
bool Pump(int out, int err, Sink sink, std::optional<std::chrono::milliseconds> bound = {}) {
    const auto deadline = std::chrono::steady_clock::now() + bound.value_or(kHangLimit);
    std::array<pollfd, 2> fds{{{out, POLLIN, 0}, {err, POLLIN, 0}}};
    std::array<char, 4096> buffer{};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        int timeout = -1;
        if (bound) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                for (const pollfd& fd : fds) {
                    if (fd.fd >= 0) ::close(fd.fd);
                }
                return false;
            }
            timeout = static_cast<int>(left.count());
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t count = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (count > 0) {
                sink(i == 1, std::string_view(buffer.data(), static_cast<std::size_t>(count)));
            } else if (count == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
    return true;
}

}  // namespace

std::string SimExecutable() {
    return VR52_SIM_EXECUTABLE;
}

SimProcess::SimProcess(const std::vector<std::string>& options) {
    const Pipe out = MakePipe();
    const Pipe err = MakePipe();
    pid_ = Spawn(options, out, err);
    collector_ = std::thread([this, out, err] { Collect(out.read, err.read); });

    std::unique_lock lock(mutex_);
    const bool ready = changed_.wait_for(
        lock, kHangLimit, [this] { return ended_ || out_.find('\n') != std::string::npos; });
    const auto newline = out_.find('\n');
    if (ready && newline != std::string::npos) {
        devicePath_ = out_.substr(0, newline);
        return;
    }
    const std::string log = log_;
    lock.unlock();
    Stop();
    throw std::runtime_error("vr52-sim did not become ready; its log:\n" + log);
}

SimProcess::~SimProcess() {
    Stop();
}

void SimProcess::Collect(int out, int err) {
    Pump(out, err, [this](bool isErr, std::string_view chunk) {
        const std::lock_guard lock(mutex_);
        (isErr ? log_ : out_).append(chunk);
        changed_.notify_all();
    });
    const std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

std::string SimProcess::Log() const {
    const std::lock_guard lock(mutex_);
    return log_;
}

std::size_t SimProcess::LogSize() const {
    const std::lock_guard lock(mutex_);
    return log_.size();
}

bool SimProcess::WaitForLog(std::string_view text, std::size_t from,
                            std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    auto found = [&] { return log_.size() >= from && log_.find(text, from) != std::string::npos; };
    changed_.wait_for(lock, bound, [&] { return ended_ || found(); });
    return found();
}

int SimProcess::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        status_ = WaitExit(pid_, kHangLimit);
        pid_ = -1;
    }
    if (collector_.joinable()) collector_.join();
    return status_;
}

SimRun RunSimToEnd(const std::vector<std::string>& options) {
    const Pipe out = MakePipe();
    const Pipe err = MakePipe();
    const pid_t pid = Spawn(options, out, err);
    SimRun run;
    const bool ended = Pump(
        out.read, err.read,
        [&run](bool isErr, std::string_view chunk) { (isErr ? run.err : run.out).append(chunk); },
        kHangLimit);
    // A run that hangs is killed at once and shows as ended by SIGKILL.
    run.status = WaitExit(pid, ended ? kHangLimit : std::chrono::milliseconds(0));
    return run;
}

}  // namespace vr52::test
