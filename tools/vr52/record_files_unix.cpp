#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "record_files_system.h"

namespace vr52 {
namespace {

int WriteAll(int fd, std::string_view text, std::size_t& written) {
    for (written = 0; written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

std::optional<long long> EndOfRegularFile(std::FILE* file) {
    const int fd = ::fileno(file);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1 && (flags & O_APPEND) != 0) return status.st_size;
    if (::lseek(fd, 0, SEEK_CUR) != status.st_size) return std::nullopt;
    return status.st_size;
}

int WriteDescriptor(std::FILE* file, std::string_view text, std::size_t& written) {
    return WriteAll(::fileno(file), text, written);
}

void CutBack(std::FILE* file, long long end) {
    const int fd = ::fileno(file);
    if (::ftruncate(fd, static_cast<off_t>(end)) == 0)
        ::lseek(fd, static_cast<off_t>(end), SEEK_SET);
}

TargetKind KindOfTarget(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return TargetKind::Absent;
    if (S_ISREG(status.st_mode)) return TargetKind::Regular;
    return S_ISLNK(status.st_mode) ? TargetKind::Link : TargetKind::Other;
}

std::string WriteBesideAndReplace(const std::string& path, const std::string& text) {
    const std::filesystem::path target(path);
    // A new name that nobody else can have made or pointed elsewhere (O_EXCL), in the target's
    // folder for the rename; not ending in .prom, so the collector never picks it up.
    std::string temporary =
        (target.parent_path() / ("." + target.filename().native())).string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    auto fail = [&](int error) -> std::string {
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::strerror(error);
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
        return std::strerror(error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::strerror(error);
    }
    return {};
}

}  // namespace vr52
