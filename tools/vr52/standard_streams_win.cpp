#include <fcntl.h>
#include <io.h>

#include <cstdint>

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

// Windows has no SIGPIPE: a write to a reader that went away simply fails.
void IgnoreBrokenPipe() {}

}  // namespace vr52
