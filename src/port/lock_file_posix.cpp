#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "port/descriptor.h"
#include "port/device_holders.h"
#include "port/lock_file.h"
#include "texts/lock_file_texts.h"

namespace vr52 {

namespace {

// The lock directories in the order Qt SerialPort tries them (it adds the temporary folder
// last, which is /tmp here), with its rule for the choice in SerialLockFilePath below: a lock
// file of ours guards against Qt-based programs only where they look for it. Qt keeps the list
// in private code with no way to ask it, so it is written out here. /var/lock comes first and
// is /run/lock, where minicom and lockdev look too.
constexpr std::array<const char*, 8> kLockDirectories = {
    "/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
    "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};

// Qt's lock file is a few short lines and the UUCP form eleven bytes: anything larger is no
// lock file, whatever it holds.
constexpr off_t kLockFileMaxBytes = 64 * 1024;
// The owner is named on the first lines.
constexpr std::size_t kLockFileReadBytes = 4096;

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
    if (::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH) return false;
    if (owner.program.empty()) return true;
    const std::string file = ProgramFileOfProcess(owner.pid);
    if (file.empty()) return true;
    std::string_view running(file);
    constexpr std::string_view kDeleted = " (deleted)";
    if (running.ends_with(kDeleted)) running.remove_suffix(kDeleted.size());
    return BaseName(running) == BaseName(owner.program);
}

// The program of a running owner for the message: what the system says it runs, which any
// user may write into a lock file is not; the lock file's word where the system tells nothing.
std::string ProgramOf(const LockOwner& owner) {
    std::string program = ProgramOfProcess(owner.pid);
    if (program.empty()) program = BaseName(owner.program);
    return program;
}

const char* KindOf(mode_t mode) {
    if (S_ISLNK(mode)) return kLockIsLinkText;
    if (S_ISFIFO(mode)) return kLockIsFifoText;
    if (S_ISDIR(mode)) return kLockIsFolderText;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return kLockIsDeviceText;
    if (S_ISSOCK(mode)) return kLockIsSocketText;
    return kLockIsIrregularText;
}

int WriteAll(int file, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(file, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

// This process's program, as OwnerRunning will compare it: the base name of its file.
std::string OwnProgram() {
    const std::string file = ProgramFileOfProcess(::getpid());
    std::string program(BaseName(file));
    constexpr std::string_view kDeleted = " (deleted)";
    if (program.ends_with(kDeleted)) program.resize(program.size() - kDeleted.size());
    if (program.empty()) program = ProgramOfProcess(::getpid());
    return program;
}

// A lock file that one of our programs wrote (vr52-line ran the line commands of earlier
// versions), which holds it locked for as long as it stands.
bool WrittenByUs(const LockOwner& owner) {
    const std::string_view program = BaseName(owner.program);
    return program == "vr52" || program == "vr52-line" || program == "vr52-reader" ||
           program == OwnProgram();
}

}  // namespace

OwnLockFile::OwnLockFile(OwnLockFile&& other) noexcept
    : path_(std::move(other.path_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      device_(other.device_),
      inode_(other.inode_) {}

OwnLockFile& OwnLockFile::operator=(OwnLockFile&& other) noexcept {
    if (this != &other) {
        Remove();
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

void OwnLockFile::Remove() {
    if (descriptor_ < 0) return;
    // Another program may have taken a lock file we had lost: only our own file goes.
    struct stat now {};
    if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_) {
        ::unlink(path_.c_str());
    }
    ::close(std::exchange(descriptor_, -1));
}

int CreateLockFile(const std::string& path, OwnLockFile& lock) {
    lock.Remove();
    // O_EXCL with O_CREAT never follows a link nor opens what stands there (a FIFO that would
    // hold us); O_NOFOLLOW says so once more.
    const int file =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (file < 0) return errno;
    Descriptor owned(file);
    struct stat made {};
    // Readable by all whatever our umask: other programs judge it by what it says.
    if (::fchmod(file, 0644) != 0 || ::fstat(file, &made) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return error;
    }
    // Held while the port is open, as Qt holds its own: a look at it then sees a live lock.
    ::flock(file, LOCK_EX | LOCK_NB);
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
    const int error = WriteAll(file, std::string(pid) + OwnProgram() + "\n" + HostName() + "\n");
    if (error != 0) {
        ::unlink(path.c_str());
        return error;
    }
    lock.path_ = path;
    lock.descriptor_ = owned.Release();
    lock.device_ = static_cast<unsigned long long>(made.st_dev);
    lock.inode_ = static_cast<unsigned long long>(made.st_ino);
    return 0;
}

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

LockFileLook LookAtLockFile(const std::string& path) {
    if (path.empty()) return {};
    // The lock directory is writable by every user: whatever stands there may have been put
    // there to make us block (a FIFO) or to write through a link. Only lstat(2) looks at it
    // until it is known to be a regular file of a lock file's size.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) return {};
        return {LockFileState::OwnerAlive, LockCannotBeLookedAtText(std::strerror(errno))};
    }
    if (!S_ISREG(named.st_mode)) return {LockFileState::NotALockFile, KindOf(named.st_mode)};
    if (named.st_size > kLockFileMaxBytes) {
        return {LockFileState::NotALockFile, LockTooLargeText(named.st_size)};
    }
    // Should it have been replaced since: O_NOFOLLOW refuses a link, O_NONBLOCK keeps a FIFO
    // from holding us, and fstat(2) tells what was opened.
    const Descriptor file(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (file.Get() < 0) {
        if (errno == ENOENT) return {};
        if (errno == ELOOP) return {LockFileState::NotALockFile, KindOf(S_IFLNK)};
        return {LockFileState::OwnerAlive, LockCannotBeReadText(std::strerror(errno))};
    }
    struct stat opened {};
    if (::fstat(file.Get(), &opened) != 0) {
        return {LockFileState::OwnerAlive, LockCannotBeReadText(std::strerror(errno))};
    }
    if (!S_ISREG(opened.st_mode)) return {LockFileState::NotALockFile, KindOf(opened.st_mode)};
    if (opened.st_size > kLockFileMaxBytes) {
        return {LockFileState::NotALockFile, LockTooLargeText(opened.st_size)};
    }
    std::string contents(kLockFileReadBytes, '\0');
    ssize_t length = 0;
    do {
        length = ::read(file.Get(), contents.data(), contents.size());
    } while (length < 0 && errno == EINTR);
    if (length < 0) {
        return {LockFileState::OwnerAlive, LockCannotBeReadText(std::strerror(errno))};
    }
    contents.resize(static_cast<std::size_t>(length));

    const std::optional<LockOwner> owner = ParseLockOwner(contents);
    // A lock we cannot read, or one from another machine sharing the directory, is taken
    // as held.
    if (!owner) return {LockFileState::OwnerAlive, kLockHoldsNoProcessText};
    const std::string pid = std::to_string(owner->pid);
    // The number means nothing on this machine: only the lock file can name the program.
    if (!owner->host.empty() && owner->host != HostName()) {
        return {LockFileState::OwnerAlive,
                LockHeldOnHostText(owner->pid, std::string(BaseName(owner->program)), owner->host)};
    }
    // A running Qt owner, and every program of ours, keeps its lock file locked; holding that
    // lock meanwhile also keeps a second remover from taking away a fresh lock file that
    // replaced this one.
    const bool locked = ::flock(file.Get(), LOCK_EX | LOCK_NB) != 0;
    // Whatever its form: a process that runs keeps its lock. But for a lock of ours that
    // nobody holds locked: its number was reused by another run of the program after the
    // owner was killed (numbers come round within minutes where pid_max is 32768).
    if (OwnerRunning(*owner) && (locked || !WrittenByUs(*owner))) {
        return {LockFileState::OwnerAlive, LockHeldByRunningText(owner->pid, ProgramOf(*owner))};
    }
    if (locked) return {LockFileState::OwnerAlive, kLockIsLockedText};
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0) {
        if (errno == ENOENT) return {LockFileState::Removed, {}};
        return {LockFileState::OwnerAlive, LockCannotBeLookedAtText(std::strerror(errno))};
    }
    if (opened.st_dev != now.st_dev || opened.st_ino != now.st_ino) {
        return {LockFileState::OwnerAlive, kLockReplacedText};
    }
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {LockFileState::Removed, {}};
    return {LockFileState::CannotRemove, LockLeftByEndedText(pid)};
}

}  // namespace vr52
