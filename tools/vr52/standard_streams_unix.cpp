/*
 * Supplies the POSIX calls that find a closed standard descriptor and fill it with the null
 * device, and turns SIGPIPE into a failed write.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "standard_streams.h"
#include "standard_streams_system.h"

namespace vr52 {

bool StandardDescriptorClosed(int fd) {
    // F_GETFD only reads the descriptor's flags, so probing leaves an open one unchanged.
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

void IgnoreBrokenPipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace vr52
