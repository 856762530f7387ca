#include <windows.h>

#include <atomic>
#include <csignal>

#include "port/stop_signals.h"

namespace vr52 {
namespace {

// For the console's closing, the logoff and the shutdown, the system ends the process as soon
// as the handler returns, and at the latest about 5 s after the event: the handler holds on
// for most of that, so that the program closes the port and ends itself first.
constexpr DWORD kCloseGraceMs = 4000;

std::atomic<int> arrived{0};
HANDLE stopEvent = nullptr;

// Runs on a thread of its own that the system starts. Ctrl+C and Ctrl+Break count as SIGINT,
// the console's closing, the user's logoff and the shutdown as SIGTERM.
BOOL WINAPI OnConsoleControl(DWORD type) {
    const int signal = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    int none = 0;
    arrived.compare_exchange_strong(none, signal);
    SetEvent(stopEvent);
    if (signal == SIGTERM) Sleep(kCloseGraceMs);
    // Handled: the wait under way ends, and the program ends itself the clean way.
    return TRUE;
}

}  // namespace

void InstallStopSignals() {
    static const bool installed = [] {
        stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
        return true;
    }();
    static_cast<void>(installed);
}

int StopSignal() {
    return arrived.load();
}

int StopSignalFd() {
    return -1;
}

void* StopSignalEvent() {
    return stopEvent;
}

}  // namespace vr52
