#include "port/stop_signals.h"

namespace vr52 {

// Ctrl+C ends the program as Windows does by default.

void InstallStopSignals() {}
int StopSignal() {
    return 0;
}
int StopSignalFd() {
    return -1;
}

}  // namespace vr52
