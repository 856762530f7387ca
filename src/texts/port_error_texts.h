#pragma once

// Our own texts for a port that cannot be opened or fails on the line. Each names the device
// and, where one can act on it, what to do.

#include <cstddef>
#include <string>
#include <string_view>

namespace vr52 {

// "access to DEVICE refused: REASON; this user may not open the port", where joining the
// device's group would not help.
std::string AccessRefusedText(const std::string& device, const std::string& reason);

// The same, then ": add the user to the GROUP group (sudo usermod -aG GROUP $USER) and log in
// again", where the device's group grants reading and writing and the user is not in it.
std::string AccessRefusedJoinText(const std::string& device, const std::string& reason,
                                  const std::string& group);

// The same, then ": the user was added to the GROUP group after this session began; log in
// again", where the session still lacks a group that the user is in now.
std::string AccessRefusedLogInText(const std::string& device, const std::string& reason,
                                   const std::string& group);

// "cannot open DEVICE: REASON".
std::string CannotOpenText(const std::string& device, const std::string& reason);

// A lock file left by a program that has ended, which this user may not remove.
std::string StaleLockText(const std::string& lockFile);

// "process PID (PROGRAM)", or "process PID" when PROGRAM is empty. PROGRAM is the other
// process's own word, shown as ForeignWordText makes it.
std::string ProcessText(long pid, const std::string& program);

// "ie_Open - device already open: DEVICE is held by process PID (PROGRAM)", for a device that
// another process has open.
std::string DeviceHeldByText(const std::string& device, long pid, const std::string& program);

// "ie_Open - device already open: DEVICE is held by another program", when the holder refused
// the opening (the device's exclusive mode, its advisory lock) but cannot be seen: a process
// of another user, which this user may not look into.
std::string DeviceHeldUnseenText(const std::string& device);

// A word that another process wrote (a program's name, a host in a lock file) as our messages
// may show it: at most kForeignWordBytes bytes of it, cut at a whole character and ended with
// "..." where it was longer; each control character (C0, DEL, C1, the line and paragraph
// separators, the marks that reorder text from right to left) and each byte that is no part
// of a valid UTF-8 character as '?'. So a terminal never runs an escape sequence of theirs, a
// log line stays one line, and our own words around theirs read as written.
inline constexpr std::size_t kForeignWordBytes = 64;
std::string ForeignWordText(std::string_view word);

// "ie_Open - device already open: the lock file LOCKFILE WHAT", for a lock file that keeps the
// port closed: WHAT is "is held by process 1234 (minicom), which is running", "is a FIFO", ...
// `notALockFile`: what stands there is no lock file; it is left alone and said so.
std::string LockInTheWayText(const std::string& lockFile, const std::string& what,
                             bool notALockFile);

// "interrupted by SIGTERM".
std::string InterruptedText(const std::string& signalName);

// "the line DEVICE was lost (hang-up)".
std::string LineLostText(const std::string& device);

// "DEVICE: REASON" for any other failure on an open line.
std::string LineFailureText(const std::string& device, const std::string& reason);

}  // namespace vr52
