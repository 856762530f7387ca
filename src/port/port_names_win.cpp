#include <cstdlib>

#include "port/port_names.h"

namespace vr52 {

const char kDefaultPortPattern[] = "COM<N>";

std::string DefaultPortDeviceName(int number) {
    return "COM" + std::to_string(number);
}

std::string PortEnvironmentDevice(int number) {
    const char* configured = std::getenv(PortEnvironmentVariable(number).c_str());
    return configured != nullptr ? configured : "";
}

}  // namespace vr52
