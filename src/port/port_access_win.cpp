#include "port/port_access.h"

namespace vr52 {

int DeviceAccessError(const std::string& device) {
    // Windows has no per-user rights on COM ports that a user meets; a refusal is a holder.
    (void)device;
    return 0;
}

DeviceGroupAccess DeviceGroupAccessOf(const std::string& device) {
    (void)device;
    return {};
}

}  // namespace vr52
