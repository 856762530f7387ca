#include "port/port_access.h"

namespace vr52 {

std::string DeviceGroup(const std::string& device) {
    return DeviceGroupAccessOf(device).name;
}

}  // namespace vr52
