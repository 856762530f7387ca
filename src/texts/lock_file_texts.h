#pragma once

// Our own texts about what stands at a serial device's lock file's name, for a message that
// names it ("... LCK..ttyUSB0 is a FIFO, not a lock file").

#include <cstdint>
#include <string>

namespace vr52 {

// What stands there when it is no regular file.
inline constexpr char kLockIsLinkText[] = "is a symbolic link";
inline constexpr char kLockIsFifoText[] = "is a FIFO";
inline constexpr char kLockIsFolderText[] = "is a folder";
inline constexpr char kLockIsDeviceText[] = "is a device";
inline constexpr char kLockIsSocketText[] = "is a socket";
inline constexpr char kLockIsIrregularText[] = "is not a regular file";

// Its owner cannot be told.
inline constexpr char kLockHoldsNoProcessText[] = "holds no process id";
inline constexpr char kLockIsLockedText[] = "is locked by a running program";
inline constexpr char kLockReplacedText[] = "was replaced while it was looked at";

// "is a file of N bytes, too large for a lock file".
std::string LockTooLargeText(std::int64_t bytes);

// "cannot be looked at: WHY".
std::string LockCannotBeLookedAtText(const std::string& why);

// "cannot be read: WHY".
std::string LockCannotBeReadText(const std::string& why);

// "is held by process PID (PROGRAM) on HOST", PROGRAM and HOST as the lock file says (another
// process's words, cleaned as ForeignWordText does); without " (PROGRAM)" when it names none.
std::string LockHeldOnHostText(long pid, const std::string& program, const std::string& host);

// "is held by process PID (PROGRAM), which is running"; without " (PROGRAM)" when the program
// is not known.
std::string LockHeldByRunningText(long pid, const std::string& program);

// "was left by process PID, which has ended".
std::string LockLeftByEndedText(const std::string& pid);

}  // namespace vr52
