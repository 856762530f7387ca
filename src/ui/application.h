#pragma once

namespace vr52 {

// The program: sets the application's title, version and icon, creates the main window, runs
// the event loop until the window is closed and returns the exit code, which is always 0. An
// error that escapes the start is shown in the error box. The program reads no command-line
// arguments; `programPath` is only passed on to Qt as the program's name.
int RunApplication(char* programPath);

}  // namespace vr52
