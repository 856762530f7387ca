#include "port/port_names.h"

namespace vr52 {

std::string PortEnvironmentVariable(int number) {
    return "VR52_COM" + std::to_string(number);
}

std::string PortDeviceName(int number) {
    std::string configured = PortEnvironmentDevice(number);
    return configured.empty() ? DefaultPortDeviceName(number) : configured;
}

}  // namespace vr52
