#pragma once

#include <string>
#include <vector>

namespace vr52 {

// A serial port the system has: its name ("COM3") and the driver's device behind it
// ("\Device\Serial0", "\Device\VCP0"), as Windows lists them.
struct SystemComPort {
    std::string name;
    std::string device;
};

// The serial ports the system has now, ordered by number (COM2 before COM10), names that are
// no COM<n> last in their own order. Windows: the registry's SERIALCOMM map.
std::vector<SystemComPort> SystemComPorts();

// Orders ports as SystemComPorts gives them.
void OrderByNumber(std::vector<SystemComPort>& ports);

}  // namespace vr52
