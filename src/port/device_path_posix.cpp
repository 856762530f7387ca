#include <climits>
#include <cstdlib>

#include "port/device_path.h"

namespace vr52 {

std::string RealDevicePath(const std::string& name) {
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) == nullptr) return name;
    return resolved;
}

}  // namespace vr52
