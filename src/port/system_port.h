#pragma once

// The serial port of the system the program runs on, for the code that reads through any port:
// the POSIX serial port on Linux (posix_com_port.h; network links for now through
// routed_port.h), the Win32 one on Windows (win_com_port.h).

#include <functional>
#include <memory>
#include <string>

#include "port/com_port.h"

namespace vr52 {

// Names the device for a port number, at every opening.
using DeviceNamer = std::function<std::string(int number)>;

// A closed port that opens what `namer` names.
std::unique_ptr<ComPort> MakeSystemPort(DeviceNamer namer);

}  // namespace vr52
