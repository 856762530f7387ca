#pragma once

#include <string_view>

namespace vr52 {

// The commands of `vr52`, one row each:
//   VR52_COMMAND(name, one-line summary, what it needs, run)
// `kSerialPort` for a command on the serial line, `kNoPort` for one that needs none: a build
// without the system's serial port has only the latter. `run(argc, argv)` takes the arguments
// from the command's name on and returns the exit status. The row drives `vr52`'s usage and
// dispatch, the finishing of the standard streams and the test that holds --help to the manual
// page.
#define VR52_COMMAND_TABLE(VR52_COMMAND)                                                     \
    VR52_COMMAND("decode", "decode a captured 25-byte reply given as hex", kNoPort,          \
                 RunDecodeCommand)                                                           \
    VR52_COMMAND("read", "read the device over a serial port", kSerialPort, RunReadCommand)  \
    VR52_COMMAND("ports", "list the serial ports and which port of the window opens each",   \
                 kSerialPort, RunPortsCommand)                                               \
    VR52_COMMAND("scan", "find the addresses that answer on a serial port", kSerialPort,     \
                 RunScanCommand)                                                             \
    VR52_COMMAND("poll", "read the device on a schedule and record every read", kSerialPort, \
                 RunPollCommand)

enum class Needs { kNoPort, kSerialPort };
using enum Needs;

// Each command's run, declared here so that a command needs no header of its own. A build
// without the serial port defines only the runs of `kNoPort`.
#define VR52_DECLARE_RUN(name, summary, needs, run) int run(int argc, char** argv);
VR52_COMMAND_TABLE(VR52_DECLARE_RUN)
#undef VR52_DECLARE_RUN

// The table without the runs, for what may be known of every command in every build.
struct Command {
    std::string_view name;
    std::string_view summary;
    Needs needs;
};

#define VR52_COMMAND_ROW(name, summary, needs, run) Command{name, summary, needs},
inline constexpr Command kCommands[] = {VR52_COMMAND_TABLE(VR52_COMMAND_ROW)};
#undef VR52_COMMAND_ROW

// The row of `name`; nullptr for no command.
constexpr const Command* FindCommand(std::string_view name) {
    for (const Command& command : kCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

// Calls the run of the command `name` that needs `kNeeds` (argv[0] is that name); false, with
// `status` untouched, when there is no such command. Only the runs that need `kNeeds` are
// named, so that a build without the serial port links none of the others.
template <Needs kNeeds>
bool RunCommandThatNeeds(std::string_view name, int argc, char** argv, int& status) {
#define VR52_RUN_IF_NEEDS(commandName, summary, commandNeeds, run) \
    if constexpr (commandNeeds == kNeeds) {                        \
        if (name == commandName) {                                 \
            status = run(argc, argv);                              \
            return true;                                           \
        }                                                          \
    }
    VR52_COMMAND_TABLE(VR52_RUN_IF_NEEDS)
#undef VR52_RUN_IF_NEEDS
    return false;
}

}  // namespace vr52
