#pragma once

#include <functional>

namespace vr52 {

// Ends the program with exit code 0 when its connection to the X server breaks (the server
// ended, the network went away), where Qt would end it with exit code 1. Qt notices the broken
// connection while it handles events, warns and calls exit(1) at once; that warning is caught
// here, on the user-interface thread, at whatever moment it comes: the window idle, a read
// under way, a box up. `release` then closes what must not outlive the program (the port, and
// with it its lock file), a line on standard error says why the program ends, and the process
// ends without running Qt's teardown, which would talk to the server again.
//
// `release` runs at most once, inside Qt's event handling, and must not handle events itself:
// that would run into the broken connection again. On other platforms nothing happens here.
class DisplayLossWatch {
  public:
    explicit DisplayLossWatch(std::function<void()> release);
    ~DisplayLossWatch();
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;
};

}  // namespace vr52
