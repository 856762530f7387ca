#include "port/device_lock.h"

namespace vr52 {

// A COM port is opened exclusively by the system: nothing more to take.
bool LockOpenDevice(int descriptor) {
    (void)descriptor;
    return true;
}

}  // namespace vr52
