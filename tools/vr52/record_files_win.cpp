#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <random>
#include <utility>

#include "port/windows_text.h"
#include "record_files_system.h"

// Names go to the system's ANSI functions as they came, as std::fopen takes them, so that
// --output and the textfile read the same names.

namespace vr52 {
namespace {

HANDLE HandleOf(std::FILE* file) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

// ".<name>.XXXXXX" beside `path`, as on POSIX systems; a name that does not end in .prom is
// never picked up by a collector.
std::string TemporaryName(const std::string& path, std::mt19937& random) {
    std::size_t nameAt = path.find_last_of("\\/");
    if (nameAt == std::string::npos) {
        // "C:vr52.prom" names a file in drive C's current folder.
        nameAt = path.size() >= 2 && path[1] == ':' ? 1 : std::string::npos;
    }
    const std::size_t split = nameAt == std::string::npos ? 0 : nameAt + 1;
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    return path.substr(0, split) + "." + path.substr(split) + "." + suffix;
}

// A reader that opened the file without FILE_SHARE_DELETE holds its name until it is done;
// collectors read a textfile in a moment, so a short, bounded wait usually outlasts them.
bool HeldByAReader(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}
constexpr int kMoveTries = 10;
constexpr DWORD kMovePauseMs = 20;

}  // namespace

std::optional<long long> EndOfRegularFile(std::FILE* file) {
    const HANDLE handle = HandleOf(file);
    LARGE_INTEGER size{};
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileSizeEx(handle, &size)) {
        return std::nullopt;
    }
    // The C library keeps a stream's append mode to itself: only a position at the end shows
    // that the next write goes there.
    if (_lseeki64(_fileno(file), 0, SEEK_CUR) != size.QuadPart) return std::nullopt;
    return size.QuadPart;
}

int WriteDescriptor(std::FILE* file, std::string_view text, std::size_t& written) {
    const int fd = _fileno(file);
    for (written = 0; written < text.size();) {
        const std::size_t left = text.size() - written;
        const unsigned chunk = left > INT_MAX ? INT_MAX : static_cast<unsigned>(left);
        const int n = _write(fd, text.data() + written, chunk);
        if (n <= 0) return n < 0 ? errno : EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

void CutBack(std::FILE* file, long long end) {
    const int fd = _fileno(file);
    if (_chsize_s(fd, end) == 0) _lseeki64(fd, end, SEEK_SET);
}

namespace {

std::string WriteBesideAndReplace(const std::string& path, const std::string& text) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::string temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // CREATE_NEW: a name nobody else has made or pointed elsewhere. The file takes the folder's
    // permissions, and the target takes the file's: a collector that may read the folder may
    // read the textfile.
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = TemporaryName(path, random);
        handle = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (handle == INVALID_HANDLE_VALUE) return WindowsErrorText(GetLastError());
    auto fail = [&](DWORD error) -> std::string {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        DeleteFileA(temporary.c_str());
        return WindowsErrorText(error);
    };
    for (std::size_t done = 0; done < text.size();) {
        const std::size_t left = text.size() - done;
        const DWORD chunk = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!WriteFile(handle, text.data() + done, chunk, &n, nullptr)) return fail(GetLastError());
        if (n == 0) return fail(ERROR_WRITE_FAULT);
        done += n;
    }
    // The data on disk before the name points at it: a crash leaves the old file, not an
    // empty new one.
    if (!FlushFileBuffers(handle)) return fail(GetLastError());
    const HANDLE closing = handle;
    handle = INVALID_HANDLE_VALUE;
    if (!CloseHandle(closing)) return fail(GetLastError());
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExA(temporary.c_str(), path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return {};
        }
        const DWORD error = GetLastError();
        if (!HeldByAReader(error) || attempt == kMoveTries) return fail(error);
        Sleep(kMovePauseMs);
    }
}

}  // namespace

std::optional<std::string> ReadAt(std::FILE* file, long long offset, std::size_t size) {
    const int fd = _fileno(file);
    const long long at = _lseeki64(fd, 0, SEEK_CUR);
    if (at < 0 || _lseeki64(fd, offset, SEEK_SET) != offset) return std::nullopt;
    std::string text(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const std::size_t left = size - got;
        const unsigned chunk = left > INT_MAX ? INT_MAX : static_cast<unsigned>(left);
        const int n = _read(fd, text.data() + got, chunk);
        if (n < 0) {
            _lseeki64(fd, at, SEEK_SET);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    // Back where the next write goes, for EndOfRegularFile.
    if (_lseeki64(fd, at, SEEK_SET) != at) return std::nullopt;
    return text;
}

OpenedOutput OpenOutputFile(const std::string& path, bool empty) {
    OpenedOutput opened;
    auto error = [&](DWORD number) {
        opened.problem.error = path + ": " + WindowsErrorText(number);
        return opened;
    };
    // Made here and now: CREATE_NEW takes no name that is there, a link's included.
    constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE handle = CreateFileA(path.c_str(), kAccess, kSharing, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    bool regular = handle != INVALID_HANDLE_VALUE;
    if (!regular) {
        const DWORD why = GetLastError();
        if (why != ERROR_FILE_EXISTS && why != ERROR_ALREADY_EXISTS) return error(why);
        // The name itself, not what a symbolic link or junction leads to.
        handle = CreateFileA(path.c_str(), kAccess, kSharing, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return error(GetLastError());
        BY_HANDLE_FILE_INFORMATION information{};
        if (GetFileType(handle) == FILE_TYPE_DISK) {
            if (!GetFileInformationByHandle(handle, &information)) {
                const DWORD failure = GetLastError();
                CloseHandle(handle);
                return error(failure);
            }
            if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                CloseHandle(handle);
                opened.problem.refused = path + ": a symbolic link; name the file it leads to";
                return opened;
            }
            if (information.nNumberOfLinks > 1) {
                CloseHandle(handle);
                opened.problem.refused =
                    path + ": the file has other names (hard links); name a file of its own";
                return opened;
            }
            regular = true;
            if (empty && !SetEndOfFile(handle)) {
                const DWORD failure = GetLastError();
                CloseHandle(handle);
                return error(failure);
            }
        }
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return error(ERROR_TOO_MANY_OPEN_FILES);
    }
    opened.file = _fdopen(fd, "ab");
    if (opened.file == nullptr) {
        _close(fd);
        return error(ERROR_NOT_ENOUGH_MEMORY);
    }
    // At the end, where the writes go: EndOfRegularFile tells a file written there by it.
    if (regular) _lseeki64(fd, 0, SEEK_END);
    opened.regular = regular;
    return opened;
}

TargetKind KindOfTarget(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return TargetKind::Absent;
    // A symbolic link or a junction: moving a file over it would replace the link itself.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return TargetKind::Link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return TargetKind::Other;
    return TargetKind::Regular;
}

struct ReplacedFile::Held {};

ReplacedFile::ReplacedFile(std::string path) : path_(std::move(path)) {}
ReplacedFile::~ReplacedFile() = default;

// Windows names the folder again at every replacement; the target is looked at each time.
OutputProblem ReplacedFile::Open() {
    if (std::string problem = ReplaceableTargetProblem(path_); !problem.empty()) {
        return OutputProblem::Refused(problem);
    }
    held_ = std::make_unique<Held>();
    return {};
}

std::string ReplacedFile::Replace(const std::string& text) {
    if (std::string problem = ReplaceableTargetProblem(path_); !problem.empty()) return problem;
    if (std::string reason = WriteBesideAndReplace(path_, text); !reason.empty()) {
        return path_ + ": " + reason;
    }
    return {};
}

}  // namespace vr52
