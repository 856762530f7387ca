#include "port/port_names.h"

#include <cstdlib>

namespace vr52 {

std::string PortEnvironmentVariable(int number) {
    return "VR52_COM" + std::to_string(number);
}

std::string DefaultPortDeviceName(int number) {
#ifdef _WIN32
    return "COM" + std::to_string(number);
#else
    return "/dev/ttyUSB" + std::to_string(number - 1);
#endif
}

std::string PortEnvironmentDevice(int number) {
#ifdef _WIN32
    static_cast<void>(number);
    return {};
#else
    const char* configured = std::getenv(PortEnvironmentVariable(number).c_str());
    return configured != nullptr ? configured : "";
#endif
}

std::string PortDeviceName(int number) {
    std::string configured = PortEnvironmentDevice(number);
    return configured.empty() ? DefaultPortDeviceName(number) : configured;
}

}  // namespace vr52
