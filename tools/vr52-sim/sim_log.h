#pragma once

#include <string>

namespace vr52 {

// Writes one line to standard error. Whole lines stay whole when the relay and the libmodbus
// thread log at the same moment.
void LogLine(const std::string& line);

}  // namespace vr52
