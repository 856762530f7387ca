#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "port/port_assignment_files.h"
#include "texts/port_assignment_texts.h"

namespace vr52::assignment_files {
namespace {

// An assignment file is short; a larger one is no assignment file, whatever it holds.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return kFileIsFifoText;
    if (S_ISDIR(mode)) return kFileIsFolderText;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return kFileIsDeviceText;
    if (S_ISSOCK(mode)) return kFileIsSocketText;
    return kFileIsIrregularText;
}

std::string TooLarge() {
    return FileTooLargeText(kMaxFileBytes / 1024);
}

}  // namespace

// Whether an assignment file stands at `path`. Only "no such file" (ENOENT) means none: any
// other failure to look (a folder this user may not enter, a link loop, a file where a folder
// should be) leaves unknown what it would assign, so it counts as a file that cannot be read,
// and `problem` says why. A link whose target is gone was meant as a file too.
bool FileThere(const std::string& path, std::string& problem) {
    if (path.empty()) return false;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) return true;
    const int error = errno;
    if (error == ENOENT && ::lstat(path.c_str(), &status) != 0) return false;
    problem = CannotBeReadText(std::strerror(error));
    return true;
}

// The file's text; nullopt with `problem` set when it cannot be read. A link is followed (a
// dotfile manager links the file from elsewhere), but what it leads to must be a regular file
// of an assignment file's size: the opening does not wait (on a FIFO), and the reading stops
// at the bound (/dev/zero, a huge file).
std::optional<std::string> FileText(const std::string& path, std::string& problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        problem = CannotBeReadText(std::strerror(errno));
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        problem = CannotBeReadText(std::strerror(errno));
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = CannotBeReadText(KindOf(status.st_mode));
        return std::nullopt;
    }
    if (status.st_size > static_cast<off_t>(kMaxFileBytes)) {
        problem = TooLarge();
        return std::nullopt;
    }
    // One byte over the bound tells a file that grew meanwhile.
    std::string text(kMaxFileBytes + 1, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        const ssize_t got = ::read(fd, text.data() + length, text.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            problem = CannotBeReadText(std::strerror(errno));
            return std::nullopt;
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    if (length > kMaxFileBytes) {
        problem = TooLarge();
        return std::nullopt;
    }
    text.resize(length);
    return text;
}

// Why Qt could not write the file at `path`: it says only that it failed, so its steps are
// done once more to learn the system's reason (a full disk, a read-only or missing folder).
std::string WriteFailureCause(const std::string& path) {
    const std::filesystem::path target(path);
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return error.message();
    std::string probe =
        (target.parent_path() / ("." + target.filename().native())).string() + ".XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    // As much as Qt had to write: the file as it is, and a line more.
    std::string unreadable;
    const std::string block = FileText(path, unreadable).value_or("") + std::string(256, '\n');
    int cause = 0;
    for (std::size_t written = 0; cause == 0 && written < block.size();) {
        const ssize_t n = ::write(fd, block.data() + written, block.size() - written);
        if (n < 0 && errno != EINTR) cause = errno;
        if (n > 0) written += static_cast<std::size_t>(n);
    }
    if (cause == 0 && ::fsync(fd) != 0) cause = errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return cause != 0 ? std::strerror(cause) : kUnknownWriteCauseText;
}

bool IsAbsoluteDevicePath(const std::string& device) {
    return device.front() == '/';
}

}  // namespace vr52::assignment_files
