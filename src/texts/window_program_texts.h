#pragma once

// The window program's own lines on its standard streams: its usage, and why the window could
// not open or had to end. The window's captions and boxes are in texts.h.

#include <string>
#include <vector>

namespace vr52 {

// `vr52-reader --help`.
extern const char kReaderUsageText[];

// The start finds neither DISPLAY nor WAYLAND_DISPLAY.
inline constexpr char kNoDisplayLine[] =
    "vr52-reader: cannot open the window: no display (DISPLAY and WAYLAND_DISPLAY are empty)\n";

// "vr52-reader: cannot open the window: REASON; REASON\n".
std::string CannotOpenWindowLine(const std::vector<std::string>& reasons);

// "the platform plugin "NAME" is not available (available: LIST)", without the parenthesis
// when the list is empty.
std::string PlatformMissingReason(const std::string& platform, const std::string& available);

// "the display cannot be reached (WHY)".
std::string DisplayUnreachableReason(const std::string& why);

// "vr52-reader: the display is gone (WHY); the program ends\n".
std::string DisplayGoneLine(const std::string& why);

}  // namespace vr52
