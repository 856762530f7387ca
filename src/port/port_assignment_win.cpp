#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "port/port_assignment_files.h"
#include "port/port_assignment_format.h"
#include "port/system_com_ports.h"
#include "port/windows_text.h"
#include "texts/port_assignment_texts.h"

namespace vr52::assignment_files {
namespace {

using assignment_format::kMaxFileBytes;

std::string Variable(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return Narrow(value);
}

// "C:\..." or "\\server\share\...": not relative to a current folder or drive.
bool IsFullPath(const std::string& path) {
    const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                       path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    const bool network = path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
                         (path[1] == '\\' || path[1] == '/');
    return drive || network;
}

std::string KnownFolder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) folder = Narrow(path);
    CoTaskMemFree(path);
    return folder;
}

// The environment's variable first: it is where the user's programs look, and it can be set
// for one program, as XDG_CONFIG_HOME can elsewhere. The known folder when it names no full
// path (a service started with a bare environment).
std::string ConfigFolder(const wchar_t* variable, REFKNOWNFOLDERID id) {
    std::string folder = Variable(variable);
    if (!IsFullPath(folder)) folder = KnownFolder(id);
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
}

// "COM7": COM and a number.
bool IsComName(const std::string& name) {
    if (name.size() < 4) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return false;
    }
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    }
    return name[3] != '0';
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Whether the system knows a device by `name` ("COM7", "CNCA0") without opening it, which a
// serial port would take from whoever else uses it.
bool DosDeviceThere(const std::string& name) {
    wchar_t target[1024];
    return QueryDosDeviceW(Wide(name).c_str(), target, static_cast<DWORD>(std::size(target))) != 0;
}

std::string TooLarge() {
    return FileTooLargeText(kMaxFileBytes / 1024);
}

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    // Closes it now; false when the closing failed.
    bool Close() {
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE handle_;
};

// Makes `folder` and the folders above it that are missing; 0 or the Win32 error.
DWORD MakeFolders(const std::wstring& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ERROR_DIRECTORY;
    }
    const std::size_t cut = folder.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut > 0 && folder[cut - 1] != L':' &&
        folder[cut - 1] != L'\\' && folder[cut - 1] != L'/') {
        if (const DWORD error = MakeFolders(folder.substr(0, cut)); error != 0) return error;
    }
    if (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
        return 0;
    }
    return GetLastError();
}

class FileLock : public ChangeLock {
  public:
    explicit FileLock(HANDLE handle) : handle_(handle) {}
    // The lock ends with the handle.
    ~FileLock() override = default;

  private:
    Handle handle_;
};

// LockFileEx waits without a bound or not at all: the lock is tried again after this.
constexpr DWORD kLockRetryMs = 10;

}  // namespace

std::string UserConfigFolder() {
    return ConfigFolder(L"APPDATA", FOLDERID_RoamingAppData);
}

std::vector<std::string> SystemConfigFolders() {
    const std::string folder = ConfigFolder(L"PROGRAMDATA", FOLDERID_ProgramData);
    if (folder.empty()) return {};
    return {folder};
}

char PathSeparator() {
    return '\\';
}

const char* NewFileLineEnd() {
    return "\r\n";
}

// Only a missing file or folder means none: any other failure to look leaves unknown what it
// would assign, so it counts as a file that cannot be read.
bool FileThere(const std::string& path, std::string& problem) {
    if (path.empty()) return false;
    if (GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    problem = CannotBeReadText(WindowsErrorText(error));
    return true;
}

// Only a file on a disk, of an assignment file's size, and no more of it than that.
std::optional<std::string> FileText(const std::string& path, std::string& problem) {
    const std::wstring wide = Wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        problem = CannotBeReadText(kFileIsFolderText);
        return std::nullopt;
    }
    Handle file(CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        problem = CannotBeReadText(WindowsErrorText(GetLastError()));
        return std::nullopt;
    }
    switch (GetFileType(file.get())) {
        case FILE_TYPE_DISK:
            break;
        case FILE_TYPE_CHAR:
            problem = CannotBeReadText(kFileIsDeviceText);
            return std::nullopt;
        case FILE_TYPE_PIPE:
            problem = CannotBeReadText(kFileIsFifoText);
            return std::nullopt;
        default:
            problem = CannotBeReadText(kFileIsIrregularText);
            return std::nullopt;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        problem = CannotBeReadText(WindowsErrorText(GetLastError()));
        return std::nullopt;
    }
    if (size.QuadPart > static_cast<LONGLONG>(kMaxFileBytes)) {
        problem = TooLarge();
        return std::nullopt;
    }
    // One byte over the bound tells a file that grew meanwhile.
    std::string text(kMaxFileBytes + 1, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        DWORD got = 0;
        if (!ReadFile(file.get(), text.data() + length, static_cast<DWORD>(text.size() - length),
                      &got, nullptr)) {
            problem = CannotBeReadText(WindowsErrorText(GetLastError()));
            return std::nullopt;
        }
        if (got == 0) break;
        length += got;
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
    const std::wstring target = Wide(path);
    const std::size_t cut = target.find_last_of(L"\\/");
    if (cut != std::wstring::npos) {
        if (const DWORD error = MakeFolders(target.substr(0, cut)); error != 0) {
            problem = CannotWriteFileText(path, WindowsErrorText(error));
            return nullptr;
        }
    }
    // Never removed: a lock file taken away while another waits for it would let two in.
    const HANDLE handle = CreateFileW((target + L".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        problem = CannotWriteFileText(path, WindowsErrorText(GetLastError()));
        return nullptr;
    }
    auto lock = std::make_unique<FileLock>(handle);
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait.count());
    for (;;) {
        OVERLAPPED at{};
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            return lock;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            problem = CannotWriteFileText(path, WindowsErrorText(error));
            return nullptr;
        }
        if (GetTickCount64() >= deadline) {
            problem = FileLockedText(path, wait.count());
            return nullptr;
        }
        Sleep(kLockRetryMs);
    }
}

std::string WriteFileAtomically(const std::string& path, const std::string& text) {
    const std::wstring target = Wide(path);
    const std::size_t cut = target.find_last_of(L"\\/");
    if (cut != std::wstring::npos) {
        if (const DWORD error = MakeFolders(target.substr(0, cut)); error != 0) {
            return WindowsErrorText(error);
        }
    }
    const std::wstring folder = cut != std::wstring::npos ? target.substr(0, cut + 1) : L"";
    const std::wstring name = cut != std::wstring::npos ? target.substr(cut + 1) : target;
    std::wstring temporary;
    HANDLE made = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; made == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        temporary = folder + L"." + name + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                    std::to_wstring(GetTickCount() + attempt) + L".tmp";
        made = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (made == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            return WindowsErrorText(GetLastError());
        }
    }
    if (made == INVALID_HANDLE_VALUE) return WindowsErrorText(ERROR_FILE_EXISTS);
    Handle file(made);
    DWORD error = 0;
    for (std::size_t written = 0; error == 0 && written < text.size();) {
        DWORD n = 0;
        if (!WriteFile(file.get(), text.data() + written, static_cast<DWORD>(text.size() - written),
                       &n, nullptr)) {
            error = GetLastError();
        }
        written += n;
    }
    if (error == 0 && !FlushFileBuffers(file.get())) error = GetLastError();
    if (!file.Close() && error == 0) error = GetLastError();
    if (error == 0 && !MoveFileExW(temporary.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
    }
    if (error != 0) {
        DeleteFileW(temporary.c_str());
        return WindowsErrorText(error);
    }
    return {};
}

// The window opens COM<n> as \\.\COM<n>: a COM name is named in full. So is a name in the
// device namespace (\\.\CNCA0 of a virtual port pair) and a full path.
bool IsAbsoluteDevicePath(const std::string& device) {
    return IsComName(device) || IsFullPath(device);
}

// A COM port that the system's serial map lists (an adapter plugged in) or that it knows by
// its name; another device of the device namespace by its name; a path when something is
// there.
bool DeviceThere(const std::string& device) {
    const bool inDeviceSpace = device.rfind("\\\\.\\", 0) == 0 || device.rfind("\\\\?\\", 0) == 0;
    const std::string name = inDeviceSpace ? device.substr(4) : device;
    if (IsComName(name)) {
        for (const SystemComPort& port : SystemComPorts()) {
            if (SameName(port.name, name)) return true;
        }
        return DosDeviceThere(name);
    }
    if (inDeviceSpace && name.find_first_of("\\/") == std::string::npos) {
        return DosDeviceThere(name);
    }
    return GetFileAttributesW(Wide(device).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace vr52::assignment_files
