#pragma once

#include <string>

#include "port/com_port.h"
#include "reader/read_meter.h"
#include "reader/read_outcome.h"
#include "reader/read_window.h"
#include "reader/tick_timer.h"

namespace vr52 {

// The window's read button: one read (ReadMeter), its decoded fields and its message shown
// in `window` before the port is closed. A field that fails leaves the ones before it new and
// the rest as they were. An error in the outcome is the window's to raise, once the port is
// closed.
ReadOutcome btReadClick(ReadWindow& window, ComPort& port, int portNumber,
                        const std::string& addressText, const ReadSettings& settings,
                        const TickClock& clock = SystemTickClock());

}  // namespace vr52
