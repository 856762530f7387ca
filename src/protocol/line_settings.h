#pragma once

#include <string>

namespace vr52 {

// The meter's serial line. The device knows no other settings, so every program that talks to
// it, or stands in for it, opens the line with exactly these.
inline constexpr int kLineBaud = 19200;
inline constexpr int kLineDataBits = 8;
inline constexpr char kLineParity = 'N';  // none, as libmodbus and the short form write it
inline constexpr int kLineStopBits = 1;

// The short form, "19200 8N1".
inline std::string LineSettingsText() {
    return std::to_string(kLineBaud) + ' ' + std::to_string(kLineDataBits) + kLineParity +
           std::to_string(kLineStopBits);
}

}  // namespace vr52
