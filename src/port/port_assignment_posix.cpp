#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "port/port_assignment_files.h"
#include "port/port_assignment_format.h"
#include "texts/port_assignment_texts.h"

namespace vr52::assignment_files {
namespace {

using assignment_format::kMaxFileBytes;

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

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Writes all of `text` to `fd`; 0 or the errno of the failure.
int WriteAll(int fd, const std::string& text) {
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

class FolderLock : public ChangeLock {
  public:
    explicit FolderLock(int fd) : fd_(fd) {}
    ~FolderLock() override { ::close(fd_); }  // the lock ends with the descriptor
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_;
};

// flock(2) has no timed wait: the lock is tried again after this, until the bound.
constexpr std::chrono::milliseconds kLockRetry{10};

// The file a link at `path` leads to, else `path`: where a change lands.
std::filesystem::path Target(const std::string& path) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::canonical(path, error);
    return error ? std::filesystem::path(path) : target;
}

}  // namespace

// As the freedesktop.org base directories have it: a relative $XDG_CONFIG_HOME is ignored.
std::string UserConfigFolder() {
    const std::string configHome = Variable("XDG_CONFIG_HOME");
    if (!configHome.empty() && configHome.front() == '/') return configHome;
    return Variable("HOME") + "/.config";
}

std::vector<std::string> SystemConfigFolders() {
    const std::string dirs = Variable("XDG_CONFIG_DIRS");
    if (dirs.empty()) return {"/etc/xdg"};
    std::vector<std::string> folders;
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (end > start) folders.push_back(dirs.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

char PathSeparator() {
    return '/';
}

const char* NewFileLineEnd() {
    return "\n";
}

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

std::unique_ptr<ChangeLock> LockForChange(const std::string& path, std::chrono::milliseconds wait,
                                          std::string& problem) {
    const std::filesystem::path folder = Target(path).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        problem = CannotWriteFileText(path, error.message());
        return nullptr;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        problem = CannotWriteFileText(path, std::strerror(errno));
        return nullptr;
    }
    auto lock = std::make_unique<FolderLock>(fd);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            problem = CannotWriteFileText(path, std::strerror(errno));
            return nullptr;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            problem = FileLockedText(path, wait.count());
            return nullptr;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
    return lock;
}

// A link is written through: the file it leads to is replaced, the link stays (a dotfile
// manager links the file from elsewhere). The new file is made beside that file, with its
// permissions, so that the renaming stays in one file system and changes nothing else.
std::string WriteFileAtomically(const std::string& path, const std::string& text) {
    std::error_code error;
    const std::filesystem::path target = Target(path);
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return error.message();

    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    std::random_device random;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = (target.parent_path() / ("." + target.filename().native())).string() + "." +
                    std::to_string(random() % 1000000) + ".tmp";
        // 0666 before the umask: as any new file the user's programs make.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST) return std::strerror(errno);
    }
    if (fd < 0) return std::strerror(EEXIST);
    int cause = 0;
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) cause = errno;
    if (cause == 0) cause = WriteAll(fd, text);
    if (cause == 0 && ::fsync(fd) != 0) cause = errno;
    if (::close(fd) != 0 && cause == 0) cause = errno;
    if (cause == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) cause = errno;
    if (cause != 0) {
        ::unlink(temporary.c_str());
        return std::strerror(cause);
    }
    // The renaming itself on the disk too; the file is in place whether or not this works.
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

bool IsAbsoluteDevicePath(const std::string& device) {
    return device.front() == '/';
}

bool DeviceThere(const std::string& device) {
    std::error_code error;
    return std::filesystem::exists(device, error);
}

}  // namespace vr52::assignment_files
