#pragma once

#include <string>

namespace vr52 {

// errno of access(2) for reading and writing `device`; 0 when allowed. Always 0 on Windows,
// where a refused opening means the port is held.
int DeviceAccessError(const std::string& device);

// Name of the group that owns `device`; "" when unknown (and on Windows).
std::string DeviceGroup(const std::string& device);

// What the device's group can do for a user whom the device refuses.
enum class GroupAdvice {
    // Nothing: the group is unknown or root's (joining root's group is no advice to give), its
    // permission bits do not grant reading and writing, or this session is in it already (the
    // refusal has another cause).
    None,
    // The group grants reading and writing and the user is not in it: join it.
    Join,
    // The user has been added to the group since this session began: log in again.
    LogInAgain,
};

struct DeviceGroupAccess {
    std::string name;  // the group that owns the device; "" when unknown
    GroupAdvice advice = GroupAdvice::None;
};

// The group that owns `device` and what joining it would do for this process's user; an empty
// name and no advice when the device cannot be looked at (and on Windows).
DeviceGroupAccess DeviceGroupAccessOf(const std::string& device);

// The text for a device that refuses this user (`reason`: the system's words): the refusal,
// and the group to join or the new login only where that would help.
std::string AccessRefusedMessage(const std::string& device, const std::string& reason,
                                 const DeviceGroupAccess& group);

}  // namespace vr52
