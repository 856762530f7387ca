#include <algorithm>
#include <cctype>
#include <utility>

#include "port/port_assignment.h"
#include "port/system_com_ports.h"
#include "ports_system.h"

namespace vr52::ports_system {

const char kUsageHead[] =
    "usage: vr52 ports [--json]\n"
    "       vr52 ports --assign N DEVICE [--echo] [--rs485] | --unassign N\n"
    "Lists the serial ports: the COM port, its name in the device manager, maker, USB vendor\n"
    "and product ids, which port of the window opens it, and whether it can be opened. A\n"
    "device that a COM-<N> names is listed even when the system does not list it, and marked\n"
    "as not present when it does not exist. Then where each COM-<N> leads and why:\n"
    "VR52_COM<N> in the environment, else the user's file (%APPDATA%\\vr52\\ports.ini), else\n"
    "the system's (%PROGRAMDATA%\\vr52\\ports.ini), else the default COM<N>; and what is wrong\n"
    "with a file that cannot be used.\n";

const char kUsageTail[] =
    "  --assign N DEVICE\n"
    "                  point COM-<N> (1 to 4) at the COM port DEVICE in the user's file, e.g.\n"
    "                  vr52 ports --assign 1 COM7\n"
    "                  or at a gateway: tcp://HOST:PORT (transparent), modbus-tcp://HOST:PORT\n"
    "                  (Modbus TCP); HOST an IPv4 address, [IPv6] or a name, PORT 1 to 65535\n"
    "  --echo          with --assign: the entry says that the adapter sends back every\n"
    "                  request (two-wire RS-485); without it the entry says no echo\n"
    "  --rs485         with --assign: the entry says that its openings put RTS on only\n"
    "                  while sending (RTS toggle), as vr52 read --rs485\n"
    "  --unassign N    remove COM-<N> from the user's file\n"
    "Exit status: 0 a port is present, or the file was changed; 1 none is (standard error\n"
    "says what to check); 2 bad arguments, no such DEVICE or a malformed link; 3 the user's\n"
    "file could not be changed; 5 the output could not be written.\n";

// Windows names a port the same whichever adapter it is on: no stable names to look for.
const char kStableNameFolder[] = "";

const char kNoSystemFileText[] = "none (no %PROGRAMDATA%\\vr52\\ports.ini)";

const char kNoPortsText[] =
    "no serial ports found: plug in the adapter, check the cable, and see the device manager "
    "(Ports (COM & LPT)) for its driver";

std::vector<ListedPort> ListedPorts() {
    std::vector<ListedPort> ports;
    for (SystemComPort& system : SystemComPorts()) {
        ListedPort port;
        port.device = std::move(system.name);
        // The driver's device ("\Device\Serial0") where the device manager has no name for it.
        port.description =
            system.friendlyName.empty() ? std::move(system.device) : std::move(system.friendlyName);
        port.manufacturer = std::move(system.manufacturer);
        port.vendorId = system.vendorId;
        port.productId = system.productId;
        ports.push_back(std::move(port));
    }
    return ports;
}

std::string DeviceKey(const std::string& device) {
    std::string key = device;
    if (key.starts_with("\\\\.\\")) key.erase(0, 4);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return key;
}

std::optional<std::string> DeviceToStore(const std::string& device, std::string& problem) {
    if (device.empty() || !PortDeviceThere(device)) {
        problem = "--assign: no such COM port '" + device + "'";
        return std::nullopt;
    }
    // As the system lists it ("COM7"): the form a user reads in the device manager.
    return DeviceKey(device);
}

}  // namespace vr52::ports_system
