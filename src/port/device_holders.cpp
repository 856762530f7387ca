#include "port/device_holders.h"

#ifdef __linux__
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#endif

namespace vr52 {

#ifndef __linux__

bool OtherProcessHoldsDevice(const std::string& device) {
    (void)device;
    return false;
}

#else

namespace {

// Slaves of Unix 98 pseudo-terminals: majors 136 to 143, 256 minors each.
constexpr unsigned kPtySlaveFirstMajor = 136;
constexpr unsigned kPtySlaveMajors = 8;
constexpr unsigned kMinorsPerMajor = 256;

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPointer = std::unique_ptr<DIR, CloseDir>;

DirPointer OpenDir(const std::string& path) {
    return DirPointer(::opendir(path.c_str()));
}

bool IsNumber(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    }
    return true;
}

std::optional<std::string> LinkTarget(const std::string& link) {
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(length));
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
std::optional<unsigned> MasterIndex(const std::string& pid, const std::string& fd) {
    std::ifstream info("/proc/" + pid + "/fdinfo/" + fd);
    std::string line;
    while (std::getline(info, line)) {
        constexpr std::string_view kKey = "tty-index:";
        if (line.compare(0, kKey.size(), kKey) != 0) continue;
        try {
            return static_cast<unsigned>(std::stoul(line.substr(kKey.size())));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Only terminals are looked for: other devices (/dev/null) are held by many and are no line.
// Pseudo-terminal slaves have no entry under /sys.
bool IsTerminal(dev_t device) {
    if (PtyIndex(device)) return true;
    const std::string entry = "/sys/dev/char/" + std::to_string(::major(device)) + ":" +
                              std::to_string(::minor(device)) + "/subsystem";
    const std::optional<std::string> subsystem = LinkTarget(entry);
    return subsystem && std::string_view(*subsystem).ends_with("/tty");
}

struct Holding {
    bool device = false;  // has the device open
    bool master = false;  // holds the master side of the device's pseudo-terminal
};

Holding LookInto(const std::string& pid, dev_t device, std::optional<unsigned> ptyIndex) {
    Holding holding;
    const std::string fdDir = "/proc/" + pid + "/fd";
    const DirPointer fds = OpenDir(fdDir);
    if (!fds) return holding;  // gone, or not ours to see
    while (const dirent* entry = ::readdir(fds.get())) {
        const std::string fd = entry->d_name;
        if (!IsNumber(fd)) continue;
        const std::string link = fdDir + "/" + fd;
        const std::optional<std::string> target = LinkTarget(link);
        // Only device files are looked at: a stat of anything else could wait on a network
        // file system.
        if (!target || target->compare(0, 5, "/dev/") != 0) continue;
        if (ptyIndex && (*target == "/dev/ptmx" || *target == "/dev/pts/ptmx")) {
            holding.master = holding.master || MasterIndex(pid, fd) == ptyIndex;
            continue;
        }
        struct stat status {};
        if (::stat(link.c_str(), &status) == 0 && S_ISCHR(status.st_mode) &&
            status.st_rdev == device) {
            holding.device = true;
        }
    }
    return holding;
}

}  // namespace

bool OtherProcessHoldsDevice(const std::string& devicePath) {
    struct stat status {};
    if (::stat(devicePath.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return false;
    const dev_t device = status.st_rdev;
    if (!IsTerminal(device)) return false;
    const std::optional<unsigned> ptyIndex = PtyIndex(device);
    const std::string self = std::to_string(::getpid());
    const DirPointer processes = OpenDir("/proc");
    if (!processes) return false;
    while (const dirent* entry = ::readdir(processes.get())) {
        const std::string pid = entry->d_name;
        // Our own openings keep apart through the lock file and the device lock.
        if (!IsNumber(pid) || pid == self) continue;
        const Holding holding = LookInto(pid, device, ptyIndex);
        if (holding.device && !holding.master) return true;
    }
    return false;
}

#endif

}  // namespace vr52
