#include "record_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

namespace vr52 {
namespace {

// Where the next write goes when it appends to a regular file; nullopt for anything else
// (a terminal, a pipe, a device), and for a file written somewhere before its end, whose
// rest is not ours to cut.
std::optional<off_t> EndOfRegularFile(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1 && (flags & O_APPEND) != 0) return status.st_size;
    if (::lseek(fd, 0, SEEK_CUR) != status.st_size) return std::nullopt;
    return status.st_size;
}

// Returns 0 or the error number; `written` counts what went out before it failed.
int WriteAll(int fd, std::string_view text, std::size_t& written) {
    for (written = 0; written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string SystemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

}  // namespace

int AppendRecord(std::FILE* file, std::string_view text) {
    errno = 0;
    if (std::fflush(file) != 0) return errno != 0 ? errno : EIO;
    const int fd = ::fileno(file);
    const std::optional<off_t> end = EndOfRegularFile(fd);
    std::size_t written = 0;
    const int error = WriteAll(fd, text, written);
    if (error != 0 && end && written > 0 && ::ftruncate(fd, *end) == 0) {
        ::lseek(fd, *end, SEEK_SET);
    }
    return error;
}

std::string ReplaceableTargetProblem(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        // Not there yet: made by the first replacement. Any other reason shows when writing.
        return {};
    }
    if (S_ISREG(status.st_mode)) return {};
    // The rename replaces the name itself: a link would become a file of its own, a device
    // node or a FIFO would be gone from its folder.
    return path + ": " +
           (S_ISLNK(status.st_mode) ? "a symbolic link; name the file it leads to"
                                    : "not a regular file; the textfile is replaced whole, which "
                                      "would put a file in its place");
}

std::string ReplaceFileAtomically(const std::string& path, const std::string& text) {
    if (std::string problem = ReplaceableTargetProblem(path); !problem.empty()) return problem;
    const std::filesystem::path target(path);
    // A new name that nobody else can have made or pointed elsewhere (O_EXCL), in the target's
    // folder for the rename; not ending in .prom, so the collector never picks it up.
    std::string temporary =
        (target.parent_path() / ("." + target.filename().native())).string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return SystemError(path, errno);
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return SystemError(path, error);
    };
    // The collector runs as another user; mkostemp makes the file for its owner alone.
    if (::fchmod(fd, 0644) != 0) return fail(errno);
    std::size_t written = 0;
    if (const int error = WriteAll(fd, text, written); error != 0) return fail(error);
    // The data on disk before the name points at it: a crash leaves the old file, not an
    // empty new one.
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return SystemError(path, error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return SystemError(path, error);
    }
    return {};
}

}  // namespace vr52
