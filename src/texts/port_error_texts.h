#pragma once

// Our own texts for a port that cannot be opened or fails on the line. Each names the device
// and, where one can act on it, what to do.

#include <string>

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

// "ie_Open - device already open: the lock file LOCKFILE WHAT", for a lock file that keeps the
// port closed: WHAT is "is held by process 1234, which is running", "is a FIFO", ...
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
