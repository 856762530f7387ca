#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// The file of the program that process `pid` runs, as the system names it (with " (deleted)"
// after a file since removed); "" when the system does not tell.
std::string ProgramFileOfProcess(long pid);

// What ProgramOfProcess makes of what the system tells of a process, all of it written by the
// process itself: `comm` its name as the kernel keeps it (one line), `exe` the target of its
// program's link ("" when not told), `cmdline` its arguments, each ended by a zero byte. The
// name when it is shorter than the kernel's 15 bytes; else the base name of the program's file,
// else that of its first argument, where that begins with the name; else the name.
std::string ProgramName(std::string_view comm, std::string_view exe, std::string_view cmdline);

// The index of the pseudo-terminal that an fdinfo file of /proc tells ("tty-index:\t3" on a
// line of its own) for a descriptor of a pseudo-terminal's master; nullopt when it tells none.
std::optional<unsigned> TtyIndexOfFdInfo(std::string_view info);

}  // namespace vr52
