#pragma once

#include <string>

namespace vr52 {

// errno of access(2) for reading and writing `device`; 0 when allowed. Always 0 on Windows,
// where a refused opening means the port is held.
int DeviceAccessError(const std::string& device);

// Name of the group that owns `device`; "" when unknown (and on Windows).
std::string DeviceGroup(const std::string& device);

}  // namespace vr52
