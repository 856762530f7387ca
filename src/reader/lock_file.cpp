#include "reader/lock_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>
#endif

namespace vr52 {

#ifdef _WIN32

std::string SerialLockFilePath(const std::string&) {
    return {};
}

LockFileState RemoveStaleLockFile(const std::string&) {
    return LockFileState::Absent;
}

#else

namespace {

// Qt SerialPort's lock directories, in the order it tries them.
constexpr std::array<const char*, 8> kLockDirectories = {
    "/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
    "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};

// A lock file is a few short lines; more is not a lock file of ours to judge.
constexpr std::size_t kLockFileMaxBytes = 4096;

// What a lock file says: Qt writes "pid\nprogram\nhost\n...", uucp-style locks the pid alone,
// padded with spaces.
struct LockOwner {
    pid_t pid = 0;
    std::string program;
    std::string host;
};

std::string_view Trimmed(std::string_view text) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<LockOwner> ParseOwner(std::string_view contents) {
    std::vector<std::string_view> lines;
    while (!contents.empty() && lines.size() < 3) {
        const std::size_t end = contents.find('\n');
        lines.push_back(Trimmed(contents.substr(0, end)));
        contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
    }
    if (lines.empty() || lines[0].empty() || lines[0].size() > 9) return std::nullopt;
    LockOwner owner;
    for (const char c : lines[0]) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
        owner.pid = owner.pid * 10 + (c - '0');
    }
    if (owner.pid <= 0) return std::nullopt;
    if (lines.size() > 1) owner.program = lines[1];
    if (lines.size() > 2) owner.host = lines[2];
    return owner;
}

std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// As Qt judges it: the process exists and, when we may see which program it runs, runs the
// program named in the lock file (else the number has been reused).
bool OwnerRunning(const LockOwner& owner) {
    if (::kill(owner.pid, 0) != 0 && errno == ESRCH) return false;
    if (owner.program.empty()) return true;
    char target[4096];
    const std::string exe = "/proc/" + std::to_string(owner.pid) + "/exe";
    const ssize_t length = ::readlink(exe.c_str(), target, sizeof target - 1);
    if (length <= 0) return true;
    std::string_view running(target, static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (running.ends_with(kDeleted)) running.remove_suffix(kDeleted.size());
    return BaseName(running) == BaseName(owner.program);
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

std::string SerialLockFilePath(const std::string& device) {
    std::string name = device.starts_with("/dev/") ? device.substr(5) : device;
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string file = "/LCK.." + name;
    for (const char* directory : kLockDirectories) {
        if (::access(directory, R_OK) != 0) continue;
        const std::string path = directory + file;
        if (::access(path.c_str(), F_OK) == 0 || ::access(directory, W_OK) == 0) return path;
    }
    return {};
}

LockFileState RemoveStaleLockFile(const std::string& path) {
    if (path.empty()) return LockFileState::Absent;
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.Get() < 0) {
        return errno == ENOENT ? LockFileState::Absent : LockFileState::OwnerAlive;
    }
    std::string contents(kLockFileMaxBytes, '\0');
    const ssize_t length = ::read(file.Get(), contents.data(), contents.size());
    if (length < 0) return LockFileState::OwnerAlive;
    contents.resize(static_cast<std::size_t>(length));

    const std::optional<LockOwner> owner = ParseOwner(contents);
    // A lock we cannot read, or one from another machine sharing the directory, is taken
    // as held.
    if (!owner || (!owner->host.empty() && owner->host != HostName()) || OwnerRunning(*owner)) {
        return LockFileState::OwnerAlive;
    }
    // A running Qt owner keeps its lock file locked; holding that lock meanwhile also keeps a
    // second remover from taking away a fresh lock file that replaced this one.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return LockFileState::OwnerAlive;
    struct stat opened {};
    struct stat named {};
    if (::fstat(file.Get(), &opened) != 0) return LockFileState::OwnerAlive;
    if (::stat(path.c_str(), &named) != 0) {
        return errno == ENOENT ? LockFileState::Removed : LockFileState::OwnerAlive;
    }
    if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        return LockFileState::OwnerAlive;  // a new lock file took its place
    }
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return LockFileState::Removed;
    return LockFileState::CannotRemove;
}

#endif

}  // namespace vr52
