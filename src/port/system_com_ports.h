#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vr52 {

// A serial port the system has: its name ("COM3") and the driver's device behind it
// ("\Device\Serial0", "\Device\VCP0"), as Windows lists them.
struct SystemComPort {
    std::string name;
    std::string device;
    // From the device manager where it knows the port ("USB Serial Port (COM3)", its maker
    // and, for a USB adapter, the ids); empty otherwise.
    std::string friendlyName;
    std::string manufacturer;
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
};

// The serial ports the system has now, ordered by number (COM2 before COM10), names that are
// no COM<n> last in their own order. Windows: the registry's SERIALCOMM map, which every serial
// driver fills, with the device manager's names where it has the port.
std::vector<SystemComPort> SystemComPorts();

// Orders ports as SystemComPorts gives them.
void OrderByNumber(std::vector<SystemComPort>& ports);

}  // namespace vr52
