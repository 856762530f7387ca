#pragma once

// The serial port of the system the program runs on, for the code that reads through any port:
// the Qt serial port on Linux (serial_port.h), the Win32 one on Windows (win_com_port.h).

#include <functional>
#include <memory>
#include <string>

#include "port/com_port.h"

namespace vr52 {

// Names the device for a port number, at every opening.
using DeviceNamer = std::function<std::string(int number)>;

// A closed port that opens what `namer` names.
std::unique_ptr<ComPort> MakeSystemPort(DeviceNamer namer);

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
