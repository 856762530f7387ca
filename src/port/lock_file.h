#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vr52 {

// Lock files of serial devices, as the serial programs of this system keep them (minicom, Qt
// SerialPort, lockdev): LCK..<name> in the first usable of the usual lock directories
// (/var/lock, which is /run/lock, on Linux), the owner's process id on the first line. Others
// remove a lock file whose owner has ended only when they may write to it, so a lock that
// another user left behind would refuse every opening of the device.

// The lock file for `device` (an absolute device path), where Qt SerialPort and the others
// look for it; "" when no lock directory is usable.
std::string SerialLockFilePath(const std::string& device);

// A lock file of ours: it names this process as the device's holder while it is held, and is
// removed when it goes.
class OwnLockFile {
  public:
    OwnLockFile() = default;
    ~OwnLockFile() { Remove(); }
    OwnLockFile(OwnLockFile&& other) noexcept;
    OwnLockFile& operator=(OwnLockFile&& other) noexcept;

    bool Held() const { return descriptor_ >= 0; }
    // Removes the file if it is still the one we made (one that replaced it is not ours).
    void Remove();

  private:
    friend int CreateLockFile(const std::string& path, OwnLockFile& lock);
    std::string path_;
    int descriptor_ = -1;  // open and advisory-locked while held, as Qt keeps its own
    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
};

// Creates the lock file `path` for this process: "%10d\n" with its id (the UUCP form that
// minicom, lockdev and Qt read), then its program and this host on a line each (which Qt
// writes and our naming of a holder reads). Never through anything that stands at `path`
// (O_EXCL, O_NOFOLLOW): that is EEXIST, for LookAtLockFile to judge. 0 with `lock` held, or
// the errno of the failure.
int CreateLockFile(const std::string& path, OwnLockFile& lock);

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
