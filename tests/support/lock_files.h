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

}  // namespace vr52::test
