#include <sys/file.h>

#include <cerrno>

#include "port/device_lock.h"

namespace vr52 {

bool LockOpenDevice(int descriptor) {
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno != EWOULDBLOCK;
}

}  // namespace vr52
