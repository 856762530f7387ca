#pragma once

#include <functional>

namespace vr52 {

// Runs one event handler of the window. An error that escapes it is shown in the error box and
// the program goes on with its next event; what the handler did before the error stays done.
// Qt cannot carry an exception through its event loop, so every handler is entered here.
void RunEventHandler(const std::function<void()>& handler);

}  // namespace vr52
