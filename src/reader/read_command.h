#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "reader/com_port.h"
#include "reader/read_outcome.h"
#include "reader/read_window.h"
#include "reader/tick_timer.h"

namespace vr52 {

// Stores up to `count` received bytes into `buffer` in order of arrival, waiting for each in
// the operating system until `deadline` (clock time); returns how many it stored. `stored`,
// when given, follows every byte, so that a caller knows what came before a line failed.
std::size_t ReceiveBytes(ComPort& port, std::uint8_t count, std::uint8_t* buffer,
                         std::chrono::milliseconds deadline, const TickClock& clock,
                         std::size_t* stored = nullptr);

// One complete read: open, send, pause, receive, check, show field by field, tell the
// outcome, close. The port is closed on every way out; errors pass on unchanged after the
// closing.
ReadOutcome btReadClick(ReadWindow& window, const TickClock& clock = SystemTickClock());

}  // namespace vr52
