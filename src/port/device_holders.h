#pragma once

#include <optional>
#include <string>

namespace vr52 {

// A process that has a device open, for a message that names it.
struct DeviceHolder {
    long pid = 0;
    // The program it runs, as the system names it (ProgramOfProcess); "" when it does not say.
    // Written by the other process: the texts clean it before it is shown.
    std::string program;
};

// The first other process that has the terminal `device` (a resolved device path) open, as
// far as this user can see: on Linux the open descriptors of the processes under /proc, which
// shows a program that holds the line without a lock file (cat, screen, a script). Processes
// that this user may not look into are not guessed at. The process that holds the other end
// of a pseudo-terminal is the line's device, not a second holder. Always nullopt where /proc
// does not tell (Windows, where the opening itself is exclusive).
std::optional<DeviceHolder> OtherHolderOfDevice(const std::string& device);

// The program that process `pid` runs: its name as the system keeps it (/proc/PID/comm), or
// the full name of its program when that name was cut to the system's length (the program's
// file, else its first argument); "" when the system does not tell, or the process has ended.
// Each is read only up to a bound.
std::string ProgramOfProcess(long pid);

}  // namespace vr52
