#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "ports_system.h"
#include "tty_devices.h"

namespace vr52::ports_system {

const char kUsageHead[] =
    "usage: vr52 ports [--json]\n"
    "       vr52 ports --assign N DEVICE [--echo] [--rs485] | --unassign N\n"
    "Lists the serial ports: the device, its stable name under /dev/serial/by-id, description,\n"
    "maker, serial number, USB vendor and product ids, which port of the window opens it\n"
    "and whether this user may open it (if not, which group to join, usually dialout). A\n"
    "device that a COM-<N> names is listed even when the system does not list it (a\n"
    "pseudo-terminal), and marked as not present when it does not exist. Then where each\n"
    "COM-<N> leads and why: VR52_COM<N> in the environment, else the user's file\n"
    "($XDG_CONFIG_HOME/vr52/ports.ini, ~/.config by default), else the system's\n"
    "(/etc/xdg/vr52/ports.ini), else the default /dev/ttyUSB<N-1>; and what is wrong with\n"
    "a file that cannot be used.\n";

const char kUsageTail[] =
    "  --assign N DEVICE\n"
    "                  point COM-<N> (1 to 4) at DEVICE in the user's file, by its stable\n"
    "                  /dev/serial/by-id name when it has one, e.g.\n"
    "                  vr52 ports --assign 1 /dev/serial/by-id/usb-FTDI_...-if00-port0\n"
    "                  or at a gateway: tcp://HOST:PORT (transparent), modbus-tcp://HOST:PORT\n"
    "                  (Modbus TCP); HOST an IPv4 address, [IPv6] or a name, PORT 1 to 65535\n"
    "  --echo          with --assign: the entry says that the adapter sends back every\n"
    "                  request (two-wire RS-485); without it the entry says no echo\n"
    "  --rs485         with --assign: the entry says that its openings switch the UART's\n"
    "                  RS-485 mode on (RTS while sending, no delays), as vr52 read --rs485\n"
    "  --unassign N    remove COM-<N> from the user's file\n"
    "Exit status: 0 a port is present, or the file was changed; 1 none is (standard error\n"
    "says what to check); 2 bad arguments, no such DEVICE, one that is no character\n"
    "device or a malformed link; 3 the user's file could not be changed; 5 the output\n"
    "could not be written.\n";

// Where udev keeps a name per adapter that survives replugging and renumbering.
const char kStableNameFolder[] = "/dev/serial/by-id";

const char kNoSystemFileText[] =
    "none (no vr52/ports.ini in $XDG_CONFIG_DIRS, /etc/xdg by default)";

const char kNoPortsText[] =
    "no serial ports found: plug in the adapter, check the cable, and see `dmesg` for its "
    "driver (ttyUSB/ttyACM)";

std::vector<ListedPort> ListedPorts() {
    return TtyDevicesIn("/sys/class/tty", "/dev");
}

std::string DeviceKey(const std::string& device) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(device, error);
    return (error ? std::filesystem::path(device).lexically_normal() : resolved).string();
}

std::optional<std::string> DeviceToStore(const std::string& device, std::string& problem) {
    // Followed through links: the stable by-id names are links to the device.
    struct stat status {};
    if (device.empty() || ::stat(device.c_str(), &status) != 0) {
        problem = "--assign: no such device '" + device + "'";
        return std::nullopt;
    }
    if (!S_ISCHR(status.st_mode)) {
        problem = "--assign: '" + device + "' is not a serial device (not a character device)";
        return std::nullopt;
    }
    return DeviceToAssign(device, kStableNameFolder);
}

}  // namespace vr52::ports_system
