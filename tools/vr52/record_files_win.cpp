#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <random>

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

TargetKind KindOfTarget(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return TargetKind::Absent;
    // A symbolic link or a junction: moving a file over it would replace the link itself.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return TargetKind::Link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return TargetKind::Other;
    return TargetKind::Regular;
}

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

}  // namespace vr52
