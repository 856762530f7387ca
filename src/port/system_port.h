#pragma once

// The port of the system the program runs on, for the code that reads through any port: a
// network link where the device named at an opening is one, else the system's serial port,
// the POSIX serial port on Linux (posix_com_port.h), the Win32 one on Windows (win_com_port.h).

#include <memory>

#include "port/routed_port.h"

namespace vr52 {

// A closed port that opens what `namer` names at each opening, in the RS-485 mode where
// `rs485` asks for it then; what runs as it closes is what SetWhileClosing gives.
RoutedPort MakeSystemPort(DeviceNamer namer, Rs485Lookup rs485 = {});

}  // namespace vr52
