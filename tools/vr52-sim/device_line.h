#pragma once

#include <string>

#include "unique_fd.h"

namespace vr52 {

// A device line opened raw, at the line settings of protocol/line_settings.h and without flow
// control: every byte passes unchanged, none is echoed or translated. Throws SystemError when fd is
// no terminal.
void SetDeviceLineSettings(int fd);

// Opens a serial device or a pseudo-terminal's slave with the settings above, never as our
// controlling terminal and close-on-exec; extraFlags adds e.g. O_NONBLOCK. Throws SystemError
// ("cannot open " and the path, or as SetDeviceLineSettings).
UniqueFd OpenDeviceLine(const std::string& path, int extraFlags = 0);

}  // namespace vr52
