#pragma once

// The port of the system the program runs on, for the code that reads through any port: a
// network link where the device named at an opening is one, else the system's serial port,
// the Qt serial port on Linux (serial_port.h), the Win32 one on Windows (win_com_port.h).

#include <memory>

#include "port/routed_port.h"

namespace vr52 {

// A closed port that opens what `namer` names at each opening. On Linux the application's
// pending Qt events run as it closes; on Windows what SetWhileClosing gives.
RoutedPort MakeSystemPort(DeviceNamer namer);

// What the system's port needs for as long as a program uses one (Qt's application object for
// the port's notifiers on Linux, nothing on Windows): made once, before the first port.
class PortRuntime {
  public:
    explicit PortRuntime(char* programName);
    ~PortRuntime();
    PortRuntime(const PortRuntime&) = delete;
    PortRuntime& operator=(const PortRuntime&) = delete;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vr52
