#pragma once

#include <string>

namespace vr52 {

// True when another process has the terminal `device` (a resolved device path) open, as far
// as this user can see: on Linux the open descriptors of the processes under /proc, which shows a
// program that holds the line without a lock file (cat, screen, a script). Processes that
// this user may not look into are not guessed at. The process that holds the other end of a
// pseudo-terminal is the line's device, not a second holder. Always false where /proc does
// not tell (Windows, where the opening itself is exclusive).
bool OtherProcessHoldsDevice(const std::string& device);

}  // namespace vr52
