#include "port/port_names.h"

namespace vr52 {

std::string DefaultPortDeviceName(int number) {
    return "COM" + std::to_string(number);
}

std::string PortEnvironmentDevice(int number) {
    static_cast<void>(number);
    return {};
}

}  // namespace vr52
