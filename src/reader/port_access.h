#pragma once

#include <string>

namespace vr52 {

// errno of access(2) for reading and writing `device`; 0 when allowed. Always 0 on Windows,
// where a refused opening means the port is held.
int DeviceAccessError(const std::string& device);

// Name of the group that owns `device`; "" when unknown (and on Windows).
std::string DeviceGroup(const std::string& device);

// The group a user joins to open a device owned by `group`: that group, or dialout (serial
// devices' group on Debian and Ubuntu) when it is unknown or root, which says nothing useful.
std::string GroupToJoin(const std::string& group);

}  // namespace vr52
