#pragma once

#include <string>

namespace vr52 {

// Lock files of serial devices as Qt SerialPort keeps them: LCK..<name> in the first usable
// of the usual lock directories (/var/lock on Linux), the owner's process id on the first
// line. Qt removes a lock file whose owner has ended only when it may write to it, so a lock
// that another user left behind would refuse every opening of the device.

// The lock file that Qt SerialPort uses for `device` (an absolute device path); "" when no
// lock directory is usable, and on Windows.
std::string SerialLockFilePath(const std::string& device);

enum class LockFileState {
    Absent,        // no lock file: something else refused the opening
    OwnerAlive,    // held by a running process, or its owner cannot be told
    Removed,       // its owner had ended; we removed it
    CannotRemove,  // its owner has ended, but this user may not remove it
};

// Looks at the lock file at `path` and removes it when its owner has ended.
LockFileState RemoveStaleLockFile(const std::string& path);

}  // namespace vr52
