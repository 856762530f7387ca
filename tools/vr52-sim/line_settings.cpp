/*
 * Puts an open terminal into raw 19200 8N1 mode, and opens a line by path with those settings
 * already in place when the caller gets it.
 */
#include "line_settings.h"

#include <fcntl.h>
#include <termios.h>

#include "system_error.h"

namespace vr52 {

void SetDeviceLineSettings(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) throw SystemError("not a serial line");
    ::cfmakeraw(&settings);
    // cfmakeraw leaves two stop bits and hardware flow control as it found them, so they are
    // cleared here.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (::cfsetispeed(&settings, B19200) != 0 || ::cfsetospeed(&settings, B19200) != 0 ||
        ::tcsetattr(fd, TCSANOW, &settings) != 0) {
        throw SystemError("cannot set 19200 8N1");
    }
}

UniqueFd OpenDeviceLine(const std::string& path, int extraFlags) {
    UniqueFd line(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | extraFlags));
    if (!line) throw SystemError("cannot open " + path);
    SetDeviceLineSettings(line.Get());
    return line;
}

}  // namespace vr52
