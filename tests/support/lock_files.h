#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vr52::test {

// The lock folders Qt SerialPort and the UUCP convention use.
const std::vector<std::string>& UsualLockFolders();

// The lock files (LCK..name in `folders`) whose first line names `pid` as their owner, each
// once by its real path. Anything else of that name (a FIFO, a device, a link) is passed over
// without being opened in a way that could wait: the folders are shared with every user.
std::vector<std::string> LockFilesHeldBy(
    pid_t pid, const std::vector<std::string>& folders = UsualLockFolders());

// Removes the lock files of `device` (its name below /dev, '/' as '_') in `folders`. For a line
// just made: a lock file of its name is left from an earlier line of that number (a program
// killed in another run of the tests), which another user than root could not remove.
void RemoveLeftLockFiles(const std::string& device,
                         const std::vector<std::string>& folders = UsualLockFolders());

}  // namespace vr52::test
