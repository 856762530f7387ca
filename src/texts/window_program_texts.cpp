#include "texts/window_program_texts.h"

namespace vr52 {

// What a package manager's user expects of any installed program.
const char kReaderUsageText[] =
    "Usage: vr52-reader [--help | --version]\n"
    "Opens the window \"Read VR-52\": choose the serial port COM-1 to COM-4, type the device's\n"
    "bus address (1, $0A or 0x0A) and press the read button to show the six values of a VR-52\n"
    "meter (Modbus RTU function 3 at 19200 baud, 8N1).\n"
    "\n"
    "Port COM-<n> opens the device named in the environment variable VR52_COM<n> when it is set,\n"
    "else the one assigned in ~/.config/vr52/ports.ini, else in /etc/xdg/vr52/ports.ini,\n"
    "otherwise /dev/ttyUSB<n-1>. To point COM-1 at an adapter, whatever order it was plugged\n"
    "in:\n"
    "  vr52 ports --assign 1 /dev/serial/by-id/usb-...\n"
    "(vr52 ports --unassign 1 removes it; vr52 ports shows where each port leads and why).\n"
    "The user needs access to it, usually as a member of the dialout group. The decimal\n"
    "separator follows LC_ALL, else LC_NUMERIC, else LANG (Russian gives \",\").\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "Any other argument is ignored. Exit status: 0, always.\n";

std::string CannotOpenWindowLine(const std::vector<std::string>& reasons) {
    std::string line = "vr52-reader: cannot open the window: ";
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        if (i > 0) line += "; ";
        line += reasons[i];
    }
    return line + "\n";
}

std::string PlatformMissingReason(const std::string& platform, const std::string& available) {
    std::string reason = "the platform plugin \"" + platform + "\" is not available";
    if (!available.empty()) reason += " (available: " + available + ")";
    return reason;
}

std::string DisplayUnreachableReason(const std::string& why) {
    return "the display cannot be reached (" + why + ")";
}

std::string DisplayGoneLine(const std::string& why) {
    return "vr52-reader: the display is gone (" + why + "); the program ends\n";
}

}  // namespace vr52
