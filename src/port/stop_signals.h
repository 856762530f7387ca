#pragma once

namespace vr52 {

// Stop signals (SIGINT, SIGTERM, SIGHUP) end a read the clean way: a wait on the line sees
// them, the read closes the port (which removes its lock file) and the program ends itself.

// Installs handlers for SIGINT, SIGTERM and SIGHUP (once; later calls do nothing) that record
// the signal and make StopSignalFd() readable (self-pipe, async-signal-safe). A stop signal
// ignored from the start (nohup) stays ignored; one blocked in the calling thread is unblocked
// there, and if it was pending it counts as arrived. On Windows a console control handler
// records the stop instead.
void InstallStopSignals();

// The first stop signal that arrived; 0 while none has.
int StopSignal();

// A descriptor that becomes readable once a stop signal has arrived (for poll() and
// QSocketNotifier); -1 before InstallStopSignals() and on Windows. It stays readable from
// then on: nobody reads it, so every waiter sees the stop, however many there are.
int StopSignalFd();

// Windows: an event (HANDLE) that is set once a stop has arrived (Ctrl+C or Ctrl+Break as
// SIGINT, the console's closing as SIGTERM), for a wait on the line to end at once; nullptr
// before InstallStopSignals().
void* StopSignalEvent();

}  // namespace vr52
