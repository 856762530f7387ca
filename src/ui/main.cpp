#include <cstdio>
#include <string_view>

#include "ui/application.h"

namespace {

// What a package manager's user expects of any installed program. Answered before any Qt
// object exists, so neither needs a display.
constexpr char kHelp[] =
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

}  // namespace

int main(int argc, char** argv) {
    // The first of the two decides; every other argument is ignored as before.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::puts("vr52-reader " VR52_VERSION);
            return 0;
        }
    }
    return vr52::RunApplication(argv[0]);
}
