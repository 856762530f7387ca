#include "port/device_path.h"

#ifndef _WIN32
#include <climits>
#include <cstdlib>
#endif

namespace vr52 {

std::string RealDevicePath(const std::string& name) {
#ifdef _WIN32
    return name;
#else
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved) == nullptr) return name;
    return resolved;
#endif
}

}  // namespace vr52
