#include <windows.h>

#include "poll_wait.h"
#include "port/stop_signals.h"

namespace vr52 {

bool SleepUntilStop(std::chrono::steady_clock::time_point until) {
    while (StopSignal() == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        // Rounded up: a wait that ends a little early would go round the loop without sleeping.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        const DWORD wait = left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left);
        // Without stop signals installed there is nothing to wait for but the time.
        if (const HANDLE stop = StopSignalEvent(); stop != nullptr) {
            // The event is set only by a stop and stays set.
            if (WaitForSingleObject(stop, wait) == WAIT_OBJECT_0) return false;
        } else {
            Sleep(wait);
        }
    }
    return false;
}

}  // namespace vr52
