#include "reader/read_window.h"

#include "reader/regional_settings.h"

namespace vr52 {

char ReadWindow::DecimalSeparator() const {
    return CurrentDecimalSeparator();
}

void ReadWindow::TraceBytes(bool, std::span<const std::uint8_t>) {}

void ReadWindow::TracePhase(ReadPhase, std::chrono::microseconds) {}

}  // namespace vr52
