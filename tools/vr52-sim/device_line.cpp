#include "device_line.h"

#include <fcntl.h>
#include <termios.h>

#include "protocol/line_settings.h"
#include "system_error.h"

namespace vr52 {

namespace {

// termios names speeds by constants, and raw mode below gives 8 data bits without parity; the
// build stops here if the line's settings ever change.
constexpr speed_t kSpeed = B19200;
static_assert(kLineBaud == 19200 && kLineDataBits == 8 && kLineParity == 'N' && kLineStopBits == 1);

}  // namespace

void SetDeviceLineSettings(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) throw SystemError("not a serial line");
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (::cfsetispeed(&settings, kSpeed) != 0 || ::cfsetospeed(&settings, kSpeed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &settings) != 0) {
        throw SystemError("cannot set " + LineSettingsText());
    }
}

UniqueFd OpenDeviceLine(const std::string& path, int extraFlags) {
    UniqueFd line(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | extraFlags));
    if (!line) throw SystemError("cannot open " + path);
    SetDeviceLineSettings(line.Get());
    return line;
}

}  // namespace vr52
