#pragma once

// What `vr52 ports` learns from the system and tells of it: each system's side in
// ports_system_NAME.cpp.

#include <optional>
#include <string>
#include <vector>

#include "ports_listing.h"

namespace vr52::ports_system {

// The command's usage around its --json option: what a port is and where the assignment
// files are differ by system.
extern const char kUsageHead[];
extern const char kUsageTail[];

// Where the system keeps a name per adapter that survives replugging; empty where it has none.
extern const char kStableNameFolder[];

// What the listing says when no system assignment file stands where one is looked for.
extern const char kNoSystemFileText[];

// "no serial ports found: ..." with what to check.
extern const char kNoPortsText[];

// The ports the system lists now.
std::vector<ListedPort> ListedPorts();

// The same text for every name of one device (links followed, case and the "\\.\" prefix of
// Windows set aside), so that names can be compared; for a device that does not exist, as much
// of it as can be told.
std::string DeviceKey(const std::string& device);

// What `--assign N DEVICE` stores for `device`; nullopt when it names no serial port, with
// `problem` saying why.
std::optional<std::string> DeviceToStore(const std::string& device, std::string& problem);

}  // namespace vr52::ports_system
