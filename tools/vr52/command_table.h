#pragma once

#include <string_view>

namespace vr52 {

// The commands of `vr52`, one row each:
//   VR52_COMMAND(name, one-line summary, where it runs, run)
// `kInLineProgram` for a command on the serial line: it runs in vr52-line, which links Qt,
// and `vr52` starts that program in its place; `kInVr52` for one that `vr52` runs itself.
// `run(argc, argv)` takes the arguments from the command's name on and returns the exit
// status. The row drives `vr52`'s usage and dispatch, the line program's dispatch, the
// finishing of the standard streams and the test that holds --help to the manual page.
#define VR52_COMMAND_TABLE(VR52_COMMAND)                                                        \
    VR52_COMMAND("decode", "decode a captured 25-byte reply given as hex", kInVr52,             \
                 RunDecodeCommand)                                                              \
    VR52_COMMAND("read", "read the device over a serial port", kInLineProgram, RunReadCommand)  \
    VR52_COMMAND("ports", "list the serial ports and which port of the window opens each",      \
                 kInLineProgram, RunPortsCommand)                                               \
    VR52_COMMAND("scan", "find the addresses that answer on a serial port", kInLineProgram,     \
                 RunScanCommand)                                                                \
    VR52_COMMAND("poll", "read the device on a schedule and record every read", kInLineProgram, \
                 RunPollCommand)

enum class RunsIn { kInVr52, kInLineProgram };
using enum RunsIn;

// Each command's run, declared here so that a command needs no header of its own. Each is
// defined only in the program it runs in.
#define VR52_DECLARE_RUN(name, summary, where, run) int run(int argc, char** argv);
VR52_COMMAND_TABLE(VR52_DECLARE_RUN)
#undef VR52_DECLARE_RUN

// The table without the runs, for what every program may know of every command.
struct Command {
    std::string_view name;
    std::string_view summary;
    RunsIn where;
};

#define VR52_COMMAND_ROW(name, summary, where, run) Command{name, summary, where},
inline constexpr Command kCommands[] = {VR52_COMMAND_TABLE(VR52_COMMAND_ROW)};
#undef VR52_COMMAND_ROW

// The row of `name`; nullptr for no command.
constexpr const Command* FindCommand(std::string_view name) {
    for (const Command& command : kCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

// Calls the run of the command `name` that runs `where` (argv[0] is that name); false, with
// `status` untouched, when there is no such command there. Only the runs of that place are
// named: the other program's are not linked in.
template <RunsIn kWhere>
bool RunCommandIn(std::string_view name, int argc, char** argv, int& status) {
#define VR52_RUN_IF_HERE(commandName, summary, commandWhere, run) \
    if constexpr (commandWhere == kWhere) {                       \
        if (name == commandName) {                                \
            status = run(argc, argv);                             \
            return true;                                          \
        }                                                         \
    }
    VR52_COMMAND_TABLE(VR52_RUN_IF_HERE)
#undef VR52_RUN_IF_HERE
    return false;
}

}  // namespace vr52
