#include "reader/read_window.h"

#include "reader/read_timing.h"
#include "reader/regional_settings.h"

namespace vr52 {

char ReadWindow::DecimalSeparator() const {
    return CurrentDecimalSeparator();
}

std::chrono::milliseconds ReadWindow::ReplyTimeout() const {
    return kReplyTimeout;
}

void ReadWindow::TraceBytes(bool, std::span<const std::uint8_t>) {}

void ReadWindow::TracePhase(ReadPhase, std::chrono::microseconds) {}

}  // namespace vr52
