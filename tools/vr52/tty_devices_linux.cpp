#include "tty_devices.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>

namespace vr52 {
namespace {

namespace fs = std::filesystem;

// A sysfs attribute's text, whitespace at either end dropped; "" when there is none.
std::string Attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<std::uint16_t> HexId(const fs::path& file) {
    const std::string text = Attribute(file);
    if (text.empty() || text.size() > 4) return std::nullopt;
    char* end = nullptr;
    const unsigned long id = std::strtoul(text.c_str(), &end, 16);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return static_cast<std::uint16_t>(id);
}

// Ports that are no line to a device: Bluetooth's, a USB gadget's own, virtual null modems.
bool IsVirtual(std::string_view name) {
    for (const std::string_view prefix : {"rfcomm", "ttyGS", "tnt"}) {
        if (name.starts_with(prefix)) return true;
    }
    return false;
}

// The 8250 driver makes its ports whether or not there is a chip: only one it found a chip
// for tells a type.
bool Has8250Chip(const fs::path& device) {
    const int descriptor = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    serial_struct info{};
    const bool found = ::ioctl(descriptor, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(descriptor);
    return found;
}

// The USB device above `hardware` (the interface's parent folder, with its ids), filled in.
void FillUsbDevice(fs::path hardware, ListedPort& port) {
    for (; hardware.has_relative_path(); hardware = hardware.parent_path()) {
        std::error_code error;
        if (!fs::exists(hardware / "idVendor", error)) continue;
        port.description = Attribute(hardware / "product");
        port.manufacturer = Attribute(hardware / "manufacturer");
        port.serialNumber = Attribute(hardware / "serial");
        port.vendorId = HexId(hardware / "idVendor");
        port.productId = HexId(hardware / "idProduct");
        return;
    }
}

}  // namespace

std::vector<ListedPort> TtyDevicesIn(const fs::path& classFolder, const fs::path& deviceFolder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(classFolder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());

    std::vector<ListedPort> ports;
    for (const std::string& name : names) {
        const fs::path hardware = fs::canonical(classFolder / name / "device", error);
        if (error || IsVirtual(name)) continue;
        ListedPort port;
        port.device = (deviceFolder / name).string();
        const fs::path driver = fs::read_symlink(hardware / "driver", error);
        if (!error && driver.filename() == "serial8250" && !Has8250Chip(port.device)) continue;
        FillUsbDevice(hardware, port);
        ports.push_back(std::move(port));
    }
    return ports;
}

}  // namespace vr52
