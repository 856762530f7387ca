#include "port/device_path.h"

namespace vr52 {

std::string RealDevicePath(const std::string& name) {
    return name;
}

}  // namespace vr52
