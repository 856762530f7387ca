#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "ports_system.h"

namespace vr52::ports_system {

const char kUsageHead[] =
    "usage: vr52 ports [--json]\n"
    "       vr52 ports --assign N DEVICE [--echo] | --unassign N\n"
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

namespace {

namespace fs = std::filesystem;

// Where Linux lists its terminal devices, each with a `device` link when hardware is behind it.
const char kTtyClassFolder[] = "/sys/class/tty";

// The first line of a small attribute file of sysfs, "" when there is none.
std::string Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::optional<std::uint16_t> HexAttribute(const fs::path& file) {
    const std::string text = Attribute(file);
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The USB device that a terminal's hardware belongs to: the nearest folder above it that tells
// a vendor id; "" for a port that is not on USB.
fs::path UsbDeviceOf(const fs::path& hardware) {
    for (fs::path folder = hardware; folder.has_relative_path(); folder = folder.parent_path()) {
        std::error_code error;
        if (fs::exists(folder / "idVendor", error)) return folder;
    }
    return {};
}

}  // namespace

std::vector<ListedPort> ListedPorts() {
    std::vector<ListedPort> ports;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(kTtyClassFolder, error)) {
        const fs::path folder = entry.path();
        std::error_code failed;
        const fs::path hardware = fs::canonical(folder / "device", failed);
        if (failed) continue;  // a virtual terminal, a pseudo-terminal: no hardware
        const std::string name = folder.filename().string();
        // The board's 8250 driver makes ports for every possible line: only those whose
        // hardware was found have a type.
        const std::string driver = fs::canonical(hardware / "driver", failed).filename().string();
        if (driver == "serial8250" && Attribute(folder / "type") == "0") continue;
        ListedPort port;
        port.device = "/dev/" + name;
        if (!fs::exists(port.device, failed)) continue;
        if (const fs::path usb = UsbDeviceOf(hardware); !usb.empty()) {
            port.description = Attribute(usb / "product");
            port.manufacturer = Attribute(usb / "manufacturer");
            port.serialNumber = Attribute(usb / "serial");
            port.vendorId = HexAttribute(usb / "idVendor");
            port.productId = HexAttribute(usb / "idProduct");
        }
        ports.push_back(std::move(port));
    }
    std::sort(ports.begin(), ports.end(),
              [](const ListedPort& a, const ListedPort& b) { return a.device < b.device; });
    return ports;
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
