/*
 * Maps a port number to a device name, which a non-empty environment variable overrides outside
 * Windows.
 */
#include "reader/port_names.h"

#include <cstdlib>

namespace vr52 {

std::string PortEnvironmentVariable(int number) {
    return "VR52_COM" + std::to_string(number);
}

std::string PortDeviceName(int number) {
#ifdef _WIN32
    return "COM" + std::to_string(number);
#else
    const char* configured = std::getenv(PortEnvironmentVariable(number).c_str());
    if (configured != nullptr && *configured != '\0') return configured;
    // Device numbers start at 0: port 1 gives /dev/ttyUSB0.
    return "/dev/ttyUSB" + std::to_string(number - 1);
#endif
}

}  // namespace vr52
