#include "support/lock_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

namespace vr52::test {
namespace {

// The first line of a regular file, read without waiting: O_NONBLOCK makes the open of a FIFO
// return at once, O_NOFOLLOW refuses a link; nullopt for anything but a regular file.
std::optional<std::string> FirstLine(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::string> line;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // A lock names its owner in its first few bytes.
        std::array<char, 128> buffer{};
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count >= 0) {
            line = std::string(buffer.data(), static_cast<std::size_t>(count));
            line->erase(std::min(line->find('\n'), line->size()));
        }
    }
    ::close(fd);
    return line;
}

}  // namespace

const std::vector<std::string>& UsualLockFolders() {
    static const std::vector<std::string> folders = {
        "/var/lock",       "/run/lock", "/etc/locks", "/var/spool/locks",
        "/var/spool/uucp", "/tmp",      "/var/tmp",   "/var/lock/lockdev"};
    return folders;
}

std::vector<std::string> LockFilesHeldBy(pid_t pid, const std::vector<std::string>& folders) {
    std::vector<std::string> held;
    for (const std::string& folder : folders) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().filename().string().rfind("LCK..", 0) != 0) continue;
            std::optional<std::string> owner = FirstLine(entry.path());
            if (!owner) continue;
            owner->erase(0, owner->find_first_not_of(' '));
            if (*owner != std::to_string(pid)) continue;
            // /var/lock is often /run/lock under another name.
            const std::string path = std::filesystem::canonical(entry.path(), error).string();
            if (std::find(held.begin(), held.end(), path) == held.end()) held.push_back(path);
        }
    }
    return held;
}

void RemoveLeftLockFiles(const std::string& device, const std::vector<std::string>& folders) {
    std::string name = device.starts_with("/dev/") ? device.substr(5) : device;
    std::replace(name.begin(), name.end(), '/', '_');
    for (const std::string& folder : folders) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(folder) / ("LCK.." + name), ignored);
    }
}

}  // namespace vr52::test
