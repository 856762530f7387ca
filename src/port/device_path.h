#pragma once

#include <string>

namespace vr52 {

// The device file that `name` reaches after every symbolic link: a /dev/serial/by-id link, a
// VR52_COM<n> link and /dev/ttyUSB0 itself all give /dev/ttyUSB0, so that one adapter has
// one lock file however it was named. `name` unchanged when it cannot be resolved (the
// opening then tells why) and on Windows.
std::string RealDevicePath(const std::string& name);

}  // namespace vr52
