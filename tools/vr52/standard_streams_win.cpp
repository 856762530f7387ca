#include <fcntl.h>
#include <io.h>
#include <unistd.h>

#include <cstdint>

#include "standard_streams.h"

namespace vr52 {
namespace {

bool IsClosed(int fd) {
    // -2: the process was started without that standard handle.
    const intptr_t handle = _get_osfhandle(fd);
    return handle == -1 || handle == -2;
}

constexpr char kNullDevice[] = "NUL";

}  // namespace

void GuardStandardStreams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (!IsClosed(fd)) continue;
        // Open for the other direction, so that every read or write on it fails with EBADF.
        // The lowest free number is taken, and the ones below fd are open by now.
        const int standIn = open(kNullDevice, fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (standIn >= 0 && standIn != fd) close(standIn);
    }
    // Text mode would write every "\n" as "\r\n" and take Ctrl-Z in the input as its end: the
    // output is to be the same bytes on every system, and input lines may end in "\r\n" anyway.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) _setmode(fd, _O_BINARY);
}

// Windows has no SIGPIPE: a write to a reader that went away simply fails.
void IgnoreBrokenPipe() {}

}  // namespace vr52
