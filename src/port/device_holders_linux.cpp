#include "port/device_holders.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>

#include "port/descriptor.h"

namespace vr52 {

namespace {

// The kernel keeps a program's name in 16 bytes with its terminating zero: a name of 15 may
// have been cut.
constexpr std::size_t kKeptNameBytes = 15;

// Digits only: a sign is no part of a process id, a descriptor or an index.
std::optional<long> Number(std::string_view text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The name in a comm file, without its line's end.
std::string_view CommName(std::string_view comm) {
    if (comm.ends_with('\n')) comm.remove_suffix(1);
    return comm;
}

// A name shorter than the kernel keeps was not cut.
bool KeptWhole(std::string_view name) {
    return !name.empty() && name.size() < kKeptNameBytes;
}

}  // namespace

std::string ProgramName(std::string_view comm, std::string_view exe, std::string_view cmdline) {
    const std::string_view name = CommName(comm);
    if (KeptWhole(name)) return std::string(name);
    // Cut to the kernel's length, or not told: the program's own name, where it begins so.
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe.ends_with(kDeleted)) exe.remove_suffix(kDeleted.size());
    const std::size_t end = cmdline.find('\0');
    const std::string_view first =
        end == std::string_view::npos ? std::string_view() : cmdline.substr(0, end);
    for (const std::string_view candidate : {BaseName(exe), BaseName(first)}) {
        if (!candidate.empty() && candidate.starts_with(name)) return std::string(candidate);
    }
    return std::string(name);
}

std::optional<unsigned> TtyIndexOfFdInfo(std::string_view info) {
    constexpr std::string_view kKey = "tty-index:";
    const std::size_t key = info.find(kKey);
    if (key == std::string_view::npos || (key != 0 && info[key - 1] != '\n')) return std::nullopt;
    std::string_view value = info.substr(key + kKey.size());
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    value = value.substr(0, value.find('\n'));
    const std::optional<long> index = Number(value);
    // Cut to fit, a number beyond an index would name another pseudo-terminal.
    if (!index || *index > long{std::numeric_limits<unsigned>::max()}) return std::nullopt;
    return static_cast<unsigned>(*index);
}

namespace {

// Slaves of Unix 98 pseudo-terminals: majors 136 to 143, 256 minors each.
constexpr unsigned kPtySlaveFirstMajor = 136;
constexpr unsigned kPtySlaveMajors = 8;
constexpr unsigned kMinorsPerMajor = 256;

// What another process says of its program is read only this far: a name, or a first
// argument, is far shorter; the rest would only be cut from the message again.
constexpr std::size_t kNameReadBytes = 256;
// An fdinfo file is a few short lines; the pseudo-terminal's index is among them.
constexpr std::size_t kFdInfoReadBytes = 1024;

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPointer = std::unique_ptr<DIR, CloseDir>;

// Up to `bound` bytes of the file `name` in the folder `folder` (a descriptor, or AT_FDCWD);
// "" when it cannot be read.
std::string ReadBounded(int folder, const char* name, std::size_t bound) {
    const Descriptor file(
        ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (file.Get() < 0) return {};
    std::string contents(bound, '\0');
    std::size_t filled = 0;
    while (filled < bound) {
        const ssize_t length = ::read(file.Get(), contents.data() + filled, bound - filled);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) break;
        filled += static_cast<std::size_t>(length);
    }
    contents.resize(filled);
    return contents;
}

// The target of the link `name` in `folder`; "" when it is none or longer than a path.
std::string LinkTarget(int folder, const char* name) {
    std::array<char, 4096> target;
    const ssize_t length = ::readlinkat(folder, name, target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size()) return {};
    return std::string(target.data(), static_cast<std::size_t>(length));
}

// The pseudo-terminal index of `device`, when it is a pseudo-terminal's slave.
std::optional<unsigned> PtyIndex(dev_t device) {
    const unsigned major = ::major(device);
    if (major < kPtySlaveFirstMajor || major >= kPtySlaveFirstMajor + kPtySlaveMajors) {
        return std::nullopt;
    }
    return (major - kPtySlaveFirstMajor) * kMinorsPerMajor + ::minor(device);
}

// The index of the pseudo-terminal whose master the descriptor `fd` of process `pid` is.
std::optional<unsigned> MasterIndex(const std::string& pid, const char* fd) {
    const std::string path = "/proc/" + pid + "/fdinfo/" + fd;
    return TtyIndexOfFdInfo(ReadBounded(AT_FDCWD, path.c_str(), kFdInfoReadBytes));
}

// Only terminals are looked for: other devices (/dev/null) are held by many and are no line.
// Pseudo-terminal slaves have no entry under /sys.
bool IsTerminal(dev_t device) {
    if (PtyIndex(device)) return true;
    const std::string entry = "/sys/dev/char/" + std::to_string(::major(device)) + ":" +
                              std::to_string(::minor(device)) + "/subsystem";
    return std::string_view(LinkTarget(AT_FDCWD, entry.c_str())).ends_with("/tty");
}

struct Holding {
    bool device = false;  // has the device open
    bool master = false;  // holds the master side of the device's pseudo-terminal
};

Holding LookInto(const std::string& pid, dev_t device, std::optional<unsigned> ptyIndex) {
    Holding holding;
    const std::string fdDir = "/proc/" + pid + "/fd";
    const DirPointer fds(::opendir(fdDir.c_str()));
    if (!fds) return holding;  // gone, or not ours to see
    const int folder = ::dirfd(fds.get());
    while (const dirent* entry = ::readdir(fds.get())) {
        if (!Number(entry->d_name)) continue;
        const std::string target = LinkTarget(folder, entry->d_name);
        // Only device files are looked at: a stat of anything else could wait on a network
        // file system.
        if (!target.starts_with("/dev/")) continue;
        if (ptyIndex && (target == "/dev/ptmx" || target == "/dev/pts/ptmx")) {
            holding.master = holding.master || MasterIndex(pid, entry->d_name) == ptyIndex;
            continue;
        }
        struct stat status {};
        if (::fstatat(folder, entry->d_name, &status, 0) == 0 && S_ISCHR(status.st_mode) &&
            status.st_rdev == device) {
            holding.device = true;
        }
    }
    return holding;
}

}  // namespace

std::optional<DeviceHolder> OtherHolderOfDevice(const std::string& devicePath) {
    struct stat status {};
    if (::stat(devicePath.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return std::nullopt;
    const dev_t device = status.st_rdev;
    if (!IsTerminal(device)) return std::nullopt;
    const std::optional<unsigned> ptyIndex = PtyIndex(device);
    const long self = ::getpid();
    const DirPointer processes(::opendir("/proc"));
    if (!processes) return std::nullopt;
    while (const dirent* entry = ::readdir(processes.get())) {
        const std::optional<long> pid = Number(entry->d_name);
        // Our own openings keep apart through the lock file and the device lock.
        if (!pid || *pid == self) continue;
        const Holding holding = LookInto(entry->d_name, device, ptyIndex);
        if (holding.device && !holding.master) return DeviceHolder{*pid, ProgramOfProcess(*pid)};
    }
    return std::nullopt;
}

std::string ProgramOfProcess(long pid) {
    const std::string folder = "/proc/" + std::to_string(pid);
    const DirPointer process(::opendir(folder.c_str()));
    if (!process) return {};
    const int at = ::dirfd(process.get());
    const std::string comm = ReadBounded(at, "comm", kNameReadBytes);
    // The rest is read only for a name that may have been cut: an argument list may be slow
    // to read while its process is busy with its memory.
    if (KeptWhole(CommName(comm))) return std::string(CommName(comm));
    // Its file needs the right to look into the process; its first argument does not.
    return ProgramName(comm, LinkTarget(at, "exe"), ReadBounded(at, "cmdline", kNameReadBytes));
}

std::string ProgramFileOfProcess(long pid) {
    char target[4096];
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t length = ::readlink(exe.c_str(), target, sizeof target - 1);
    if (length <= 0) return {};
    return std::string(target, static_cast<std::size_t>(length));
}

}  // namespace vr52
