/*
 * Builds the Linux default device names and reads the environment's setting for a port.
 */
#include <cstdlib>

#include "port/port_names.h"

namespace vr52 {

const char kDefaultPortPattern[] = "/dev/ttyUSB<N-1>";

std::string DefaultPortDeviceName(int number) {
    return "/dev/ttyUSB" + std::to_string(number - 1);
}

std::string PortEnvironmentDevice(int number) {
    const char* configured = std::getenv(PortEnvironmentVariable(number).c_str());
    // A std::string cannot be built from the null pointer of an unset variable.
    return configured != nullptr ? configured : "";
}

}  // namespace vr52
