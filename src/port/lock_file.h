#pragma once

#include <optional>
#include <string>
#include <string_view>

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
    NotALockFile,  // a link, FIFO, folder, device or huge file stands there: left alone
};

struct LockFileLook {
    LockFileState state = LockFileState::Absent;
    // What stands at the lock file's name, for a message that names it: "a FIFO", "a
    // symbolic link", "held by process 1234", ...; "" for Absent and Removed.
    std::string what;
};

// Looks at what stands at `path` without following a link and without blocking, and removes
// a lock file whose owner has ended. Only a regular file of a lock file's size is read, and
// only one whose owner is proven gone is removed; nothing is opened for writing.
LockFileLook LookAtLockFile(const std::string& path);

// LookAtLockFile(path).state.
LockFileState RemoveStaleLockFile(const std::string& path);

// What a lock file says of its owner: Qt writes "pid\nprogram\nhost\n...", UUCP-style locks
// the pid alone, padded with spaces. Any user may write it: the words are theirs.
struct LockOwner {
    long pid = 0;
    std::string program;  // "" when it names none
    std::string host;     // "" when it names none
};

// The owner that `contents`, a lock file's first bytes, names: on its first line a process id
// from 1 to 999999999 in decimal digits, blanks around it; the second and third lines, without
// their blanks around, are the program and the host. nullopt when the first line is no such
// number.
std::optional<LockOwner> ParseLockOwner(std::string_view contents);

}  // namespace vr52
