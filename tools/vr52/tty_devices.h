#pragma once

// The serial ports Linux has, as its device model lists them under /sys/class/tty: no Qt, no
// udev, the same few files an administrator would look at.

#include <filesystem>
#include <string>
#include <vector>

#include "ports_listing.h"

namespace vr52 {

// The ports of `classFolder` (/sys/class/tty), ordered by name, each as `deviceFolder` (/dev)
// names it. A port is an entry with a device behind it (the consoles and pseudo-terminals have
// none), but not a Bluetooth, gadget or null-modem one; of the 8250 driver's ports, which it
// makes whether or not the board has the chip, only those the driver says have one. A USB
// adapter's product, maker, serial number and ids come from the USB device above it.
std::vector<ListedPort> TtyDevicesIn(const std::filesystem::path& classFolder,
                                     const std::filesystem::path& deviceFolder);

}  // namespace vr52
