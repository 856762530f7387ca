#include "port/lock_file.h"

namespace vr52 {

LockFileState RemoveStaleLockFile(const std::string& path) {
    return LookAtLockFile(path).state;
}

}  // namespace vr52
