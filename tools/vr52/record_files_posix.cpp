#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <random>
#include <utility>

#include "port/descriptor.h"
#include "record_files_system.h"

namespace vr52 {
namespace {

// Opens a folder to walk on and look at, not to list; O_PATH where the system has it, so that
// a folder that may be searched but not read is walked all the same.
#ifdef O_PATH
constexpr int kFolderOpening = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderOpening = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
// As the kernel resolves a path (MAXSYMLINKS).
constexpr int kMostLinks = 40;

int WriteAll(int fd, std::string_view text, std::size_t& written) {
    for (written = 0; written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

bool RootsOrOurs(uid_t owner) {
    return owner == 0 || owner == ::geteuid();
}

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// How much of a folder others may change. Strict for records, which are appended to a file
// that is there; the textfile's own folder may be its group's.
enum class FolderRule { NobodyElse, GroupMayWriteLast };

std::string FolderName(const std::string& shown) {
    return shown.empty() ? "the current folder" : "the folder " + shown;
}

// Why the folder `status` describes lets another user put a file or folder of their choosing
// in place of ours, or "". A folder of root's or ours that only its owner may write, or one
// with the sticky bit (as /tmp), where names are their makers' alone.
std::string FolderProblem(const struct stat& status, const std::string& shown, bool groupMayWrite) {
    const std::string advice =
        ", who could put a file of their choosing in place of ours; write into a folder of "
        "your own or root's";
    if (!RootsOrOurs(status.st_uid)) {
        return FolderName(shown) + " belongs to another user (uid " +
               std::to_string(status.st_uid) + ")" + advice;
    }
    const mode_t othersWrite = groupMayWrite ? S_IWOTH : (S_IWGRP | S_IWOTH);
    if ((status.st_mode & othersWrite) != 0 && (status.st_mode & S_ISVTX) == 0) {
        return FolderName(shown) + " may be written by " +
               ((status.st_mode & S_IWOTH) != 0 ? "all" : "its group") + " (mode " +
               Octal(status.st_mode) + ", without the sticky bit)" + advice;
    }
    return {};
}

std::string Joined(const std::string& shown, const std::string& name) {
    if (shown.empty()) return name;
    return shown.back() == '/' ? shown + name : shown + "/" + name;
}

struct WalkedFolder {
    Descriptor folder;
    std::string name;  // the file's name in it
    OutputProblem problem;
};

// The folder that `path`'s last name is in, opened from "/" (or the current folder) one
// folder at a time, each relative to the one before and without following a link, and
// checked as it is opened (only the last one for the textfile): what was checked is what is
// held, whatever is renamed afterwards. A link on the way is followed only when root or this
// user made it (in a folder that passed, nobody else can have), its target walked the same way.
WalkedFolder WalkToFolder(const std::string& path, FolderRule rule) {
    WalkedFolder walked;
    auto error = [&](int number) {
        walked.problem.error = path + ": " + std::strerror(number);
        walked.folder = Descriptor();
        return std::move(walked);
    };
    auto refuse = [&](const std::string& why) {
        walked.problem.refused = path + ": " + why;
        walked.folder = Descriptor();
        return std::move(walked);
    };
    const std::size_t slash = path.rfind('/');
    walked.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (walked.name.empty() || walked.name == "." || walked.name == "..") return error(EISDIR);

    std::deque<std::string> parts;
    auto addParts = [&](const std::string& text) {
        std::deque<std::string> added;
        for (std::size_t at = 0; at <= text.size();) {
            const std::size_t end = std::min(text.find('/', at), text.size());
            if (end > at && text.compare(at, end - at, ".") != 0) {
                added.push_back(text.substr(at, end - at));
            }
            at = end + 1;
        }
        parts.insert(parts.begin(), added.begin(), added.end());
    };
    const bool strict = rule == FolderRule::NobodyElse;
    std::string shown;
    auto start = [&](bool absolute) -> bool {
        walked.folder = Descriptor(::open(absolute ? "/" : ".", kFolderOpening));
        shown.clear();  // (assigning a literal here trips a false GCC 12 -Wrestrict)
        if (absolute) shown.push_back('/');
        return walked.folder.Get() >= 0;
    };
    auto check = [&]() -> std::string {
        struct stat status {};
        if (::fstat(walked.folder.Get(), &status) != 0) return std::strerror(errno);
        return strict ? FolderProblem(status, shown, false) : std::string();
    };
    if (slash != std::string::npos) addParts(path.substr(0, slash));
    if (!start(!path.empty() && path[0] == '/')) return error(errno);
    if (std::string problem = check(); !problem.empty()) return refuse(problem);

    for (int links = 0; !parts.empty();) {
        const std::string name = std::move(parts.front());
        parts.pop_front();
        const int fd = ::openat(walked.folder.Get(), name.c_str(), kFolderOpening | O_NOFOLLOW);
        struct stat status {};
        const int openError = errno;
        if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
            walked.folder = Descriptor(fd);
            shown = Joined(shown, name);
            if (std::string problem = check(); !problem.empty()) return refuse(problem);
            continue;
        }
        if (fd >= 0) ::close(fd);  // O_PATH opened a link itself
        if (::fstatat(walked.folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return error(fd >= 0 ? errno : openError);
        }
        if (!S_ISLNK(status.st_mode)) return error(ENOTDIR);
        const std::string linkName = Joined(shown, name);
        if (!RootsOrOurs(status.st_uid)) {
            return refuse("the folder " + linkName + " is a symbolic link of another user (uid " +
                          std::to_string(status.st_uid) + "); name the folder it leads to");
        }
        if (++links > kMostLinks) return error(ELOOP);
        std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
        const ssize_t length =
            ::readlinkat(walked.folder.Get(), name.c_str(), target.data(), target.size());
        if (length < 0) return error(errno);
        // Changed since it was looked at: the next walk sees it as it is.
        if (static_cast<std::size_t>(length) >= target.size()) return error(EAGAIN);
        target.resize(static_cast<std::size_t>(length));
        addParts(target);
        if (!target.empty() && target[0] == '/') {
            if (!start(true)) return error(errno);
            if (std::string problem = check(); !problem.empty()) return refuse(problem);
        }
    }
    if (!strict) {
        struct stat status {};
        if (::fstat(walked.folder.Get(), &status) != 0) return error(errno);
        if (std::string problem = FolderProblem(status, shown, true); !problem.empty()) {
            return refuse(problem);
        }
    }
    return walked;
}

TargetKind KindAt(int folder, const std::string& name) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return TargetKind::Absent;
    }
    if (S_ISREG(status.st_mode)) return TargetKind::Regular;
    return S_ISLNK(status.st_mode) ? TargetKind::Link : TargetKind::Other;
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

std::optional<std::string> ReadAt(std::FILE* file, long long offset, std::size_t size) {
    std::string text(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(::fileno(file), text.data() + got, size - got,
                                  static_cast<off_t>(offset + static_cast<long long>(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
}

OpenedOutput OpenOutputFile(const std::string& path, bool empty) {
    OpenedOutput opened;
    WalkedFolder walked = WalkToFolder(path, FolderRule::NobodyElse);
    if (!walked.problem.None()) {
        opened.problem = std::move(walked.problem);
        return opened;
    }
    const int folder = walked.folder.Get();
    const char* name = walked.name.c_str();
    auto error = [&](int number) {
        opened.problem.error = path + ": " + std::strerror(number);
        return opened;
    };
    auto refuse = [&](const std::string& why) {
        opened.problem.refused = path + ": " + why;
        return opened;
    };
    constexpr int kFlags = O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    // A file that goes away between the looks is looked for again, a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Made here and now: nobody else's, and no link of theirs followed.
        Descriptor fd(::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | kFlags, 0644));
        if (fd.Get() >= 0) {
            opened.regular = true;
        } else {
            if (errno != EEXIST) return error(errno);
            struct stat before {};
            if (::fstatat(folder, name, &before, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;
                return error(errno);
            }
            if (S_ISLNK(before.st_mode))
                return refuse("a symbolic link; name the file it leads to");
            // A regular file is read too (its header, its last line); a FIFO is opened as a
            // writer only, waiting for its reader as a shell's redirection does; anything else
            // without waiting (a terminal's carrier).
            const bool regular = S_ISREG(before.st_mode);
            const int access = regular ? O_RDWR : O_WRONLY;
            const int wait = S_ISFIFO(before.st_mode) ? 0 : O_NONBLOCK;
            fd = Descriptor(::openat(folder, name, access | wait | kFlags));
            if (fd.Get() < 0) {
                if (errno == ENOENT) continue;
                if (errno == ELOOP) return refuse("a symbolic link; name the file it leads to");
                return error(errno);
            }
            struct stat status {};
            if (::fstat(fd.Get(), &status) != 0) return error(errno);
            if (status.st_dev != before.st_dev || status.st_ino != before.st_ino) continue;
            if (wait != 0) ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
            if (regular && !RootsOrOurs(status.st_uid)) {
                return refuse("belongs to another user (uid " + std::to_string(status.st_uid) +
                              "); name a file of your own or root's");
            }
            // Another name of the same file may be anywhere: writing here would change it there.
            if (regular && status.st_nlink > 1) {
                return refuse("the file has other names (hard links); name a file of its own");
            }
            if (regular && empty && ::ftruncate(fd.Get(), 0) != 0) return error(errno);
            opened.regular = regular;
        }
        opened.file = ::fdopen(fd.Get(), "wb");
        if (opened.file == nullptr) return error(errno);
        fd.Release();
        return opened;
    }
    return error(EAGAIN);
}

TargetKind KindOfTarget(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return TargetKind::Absent;
    if (S_ISREG(status.st_mode)) return TargetKind::Regular;
    return S_ISLNK(status.st_mode) ? TargetKind::Link : TargetKind::Other;
}

struct ReplacedFile::Held {
    Descriptor folder;
    std::string name;
    std::mt19937 random{std::random_device{}()};
};

ReplacedFile::ReplacedFile(std::string path) : path_(std::move(path)) {}
ReplacedFile::~ReplacedFile() = default;

OutputProblem ReplacedFile::Open() {
    WalkedFolder walked = WalkToFolder(path_, FolderRule::GroupMayWriteLast);
    if (!walked.problem.None()) return walked.problem;
    held_ = std::make_unique<Held>();
    held_->folder = std::move(walked.folder);
    held_->name = std::move(walked.name);
    if (std::string problem = TargetKindProblem(path_, KindAt(held_->folder.Get(), held_->name));
        !problem.empty()) {
        held_.reset();
        return OutputProblem::Refused(problem);
    }
    return {};
}

std::string ReplacedFile::Replace(const std::string& text) {
    const int folder = held_->folder.Get();
    if (std::string problem = TargetKindProblem(path_, KindAt(folder, held_->name));
        !problem.empty()) {
        return problem;
    }
    auto failed = [&](int error) { return path_ + ": " + std::strerror(error); };
    // A new name that nobody else can have made or pointed elsewhere (O_EXCL), in the held
    // folder for the rename; not ending in .prom, so the collector never picks it up.
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string temporary;
    Descriptor fd;
    for (int attempt = 0; attempt < 100 && fd.Get() < 0; ++attempt) {
        temporary = "." + held_->name + ".";
        for (int i = 0; i < 6; ++i) temporary += kLetters[held_->random() % (sizeof kLetters - 1)];
        fd = Descriptor(::openat(folder, temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (fd.Get() < 0 && errno != EEXIST) break;
    }
    if (fd.Get() < 0) return failed(errno);
    auto fail = [&](int error) {
        fd = Descriptor();
        ::unlinkat(folder, temporary.c_str(), 0);
        return failed(error);
    };
    // The collector runs as another user; the umask may have taken its read away.
    if (::fchmod(fd.Get(), 0644) != 0) return fail(errno);
    std::size_t written = 0;
    if (const int error = WriteAll(fd.Get(), text, written); error != 0) return fail(error);
    // The data on disk before the name points at it: a crash leaves the old file, not an
    // empty new one.
    if (::fsync(fd.Get()) != 0) return fail(errno);
    if (::close(fd.Release()) != 0) return fail(errno);
    if (::renameat(folder, temporary.c_str(), folder, held_->name.c_str()) != 0) {
        return fail(errno);
    }
    return {};
}

}  // namespace vr52
