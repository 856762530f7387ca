// vr52: the command-line companion of the window program.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "decode_subcommand.h"
#include "standard_streams.h"
#ifdef VR52_WITH_READ
#include "line_program.h"
#endif

namespace {

constexpr char kUsage[] =
    "usage: vr52 COMMAND [OPTIONS]\n"
    "       vr52 --help | --version\n"
    "Commands:\n"
    "  decode   decode a captured 25-byte reply given as hex\n"
#ifdef VR52_WITH_READ
    "  read     read the device over a serial port\n"
    "  ports    list the serial ports and which port of the window opens each\n"
    "  scan     find the addresses that answer on a serial port\n"
    "  poll     read the device on a schedule and record every read\n"
#endif
    "Run 'vr52 COMMAND --help' for the options of a command.\n";

}  // namespace

static int RunCommand(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string_view command = argv[1];
    if (command == "decode")
        return vr52::RunDecodeCommand(argc - 1, argv + 1, stdin, stdout, stderr);
#ifdef VR52_WITH_READ
    if (command == "read" || command == "scan" || command == "poll" || command == "ports")
        return vr52::RunLineProgram(argv);
#endif
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::puts("vr52 " VR52_VERSION);
        return 0;
    }
    std::fprintf(stderr, "vr52: unknown command '%s'\n%s", argv[1], kUsage);
    return 2;
}

int main(int argc, char** argv) {
    vr52::GuardStandardStreams();
#ifndef _WIN32
    // A reader that went away (`vr52 poll | head -1`) is a failed write like any other: the
    // message and exit status 5, not death by SIGPIPE. Kept across the start of vr52-line.
    ::signal(SIGPIPE, SIG_IGN);
#endif
    const int status = RunCommand(argc, argv);
    const std::string_view command = argc < 2 ? "" : argv[1];
    return vr52::FinishStandardStreams(command == "decode" || command == "read" ||
                                               command == "poll" || command == "ports" ||
                                               command == "scan"
                                           ? command
                                           : "",
                                       status);
}
