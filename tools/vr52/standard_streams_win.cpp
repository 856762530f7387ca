#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "standard_streams.h"
#include "standard_streams_system.h"

namespace vr52 {

bool StandardDescriptorClosed(int fd) {
    // -2: the process was started without that standard handle.
    const intptr_t handle = _get_osfhandle(fd);
    return handle == -1 || handle == -2;
}

int OpenNullDevice(bool forReading) {
    return _open("NUL", forReading ? _O_RDONLY : _O_WRONLY);
}

void CloseDescriptor(int fd) {
    _close(fd);
}

// Text mode would write every "\n" as "\r\n" and take Ctrl-Z in the input as its end: the
// output is to be the same bytes on every system, and input lines may end in "\r\n" anyway.
void UseBinaryStandardStreams() {
    for (const int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);
}

namespace {

UINT consoleCodePage = 0;

void RestoreConsoleCodePage() {
    SetConsoleOutputCP(consoleCodePage);
}

// The console's mode when `file` is one.
bool ConsoleMode(std::FILE* file, HANDLE& handle, DWORD& mode) {
    handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

// The texts are UTF-8: the Russian captions would show as the console's code page reads the
// bytes. The code page belongs to the console, which outlives the program: given back at exit.
void UseUtf8Console() {
    const UINT codePage = GetConsoleOutputCP();
    if (codePage == 0 || codePage == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
    consoleCodePage = codePage;
    std::atexit(RestoreConsoleCodePage);
}

// _isatty would count the NUL device as a terminal; only a console has a console mode.
bool IsTerminal(std::FILE* file) {
    HANDLE handle = nullptr;
    DWORD mode = 0;
    return ConsoleMode(file, handle, mode);
}

bool EnableCursorMovement(std::FILE* file) {
    HANDLE handle = nullptr;
    DWORD mode = 0;
    if (!ConsoleMode(file, handle, mode)) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    // Refused by consoles older than Windows 10.
    return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The console's window, not its buffer: the buffer is far taller than what shows.
std::optional<TerminalSize> TerminalSizeOf(std::FILE* file) {
    HANDLE handle = nullptr;
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!ConsoleMode(file, handle, mode) || !GetConsoleScreenBufferInfo(handle, &info)) {
        return std::nullopt;
    }
    const auto columns = info.srWindow.Right - info.srWindow.Left + 1;
    const auto rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (columns <= 0 || rows <= 0) return std::nullopt;
    return TerminalSize{static_cast<std::size_t>(columns), static_cast<std::size_t>(rows)};
}

// Windows has no SIGPIPE: a write to a reader that went away simply fails.
void IgnoreBrokenPipe() {}

}  // namespace vr52
