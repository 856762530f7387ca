#include "port/lock_file.h"

namespace vr52 {

// Windows keeps no lock files: a port is opened exclusively by the system itself.

std::string SerialLockFilePath(const std::string&) {
    return {};
}

LockFileLook LookAtLockFile(const std::string&) {
    return {};
}

}  // namespace vr52
