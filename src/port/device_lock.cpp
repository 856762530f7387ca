#include "port/device_lock.h"

#ifndef _WIN32
#include <sys/file.h>

#include <cerrno>
#endif

namespace vr52 {

bool LockOpenDevice(int descriptor) {
#ifdef _WIN32
    (void)descriptor;
    return true;
#else
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0 || errno != EWOULDBLOCK;
#endif
}

}  // namespace vr52
