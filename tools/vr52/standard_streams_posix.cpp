#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "standard_streams.h"
#include "standard_streams_system.h"

namespace vr52 {

bool StandardDescriptorClosed(int fd) {
    return fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

int OpenNullDevice(bool forReading) {
    return open("/dev/null", forReading ? O_RDONLY : O_WRONLY);
}

void CloseDescriptor(int fd) {
    close(fd);
}

// POSIX streams carry the bytes as they are.
void UseBinaryStandardStreams() {}

// A terminal shows what the locale says; the texts are UTF-8, as the locale is nowadays.
void UseUtf8Console() {}

bool IsTerminal(std::FILE* file) {
    return isatty(fileno(file)) == 1;
}

// Terminals take the sequences as they are.
bool EnableCursorMovement(std::FILE*) {
    return true;
}

std::optional<TerminalSize> TerminalSizeOf(std::FILE* file) {
    winsize size{};
    if (::ioctl(fileno(file), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
    return TerminalSize{size.ws_col, size.ws_row};
}

void IgnoreBrokenPipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace vr52
