// vr52: the command-line companion of the window program.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "command_options.h"
#include "command_table.h"
#include "standard_streams.h"
#ifdef VR52_WITH_READ
#include "line_commands.h"
#endif

namespace {

// Whether this build has the command: without the system's serial port, `vr52` only decodes.
bool Built(const vr52::Command& command) {
#ifdef VR52_WITH_READ
    (void)command;
    return true;
#else
    return command.needs != vr52::kSerialPort;
#endif
}

const vr52::Command* BuiltCommand(std::string_view name) {
    const vr52::Command* command = vr52::FindCommand(name);
    return command != nullptr && Built(*command) ? command : nullptr;
}

std::string Usage() {
    std::string usage =
        "usage: vr52 COMMAND [OPTIONS]\n"
        "       vr52 --help | --version\n"
        "Commands:\n";
    for (const vr52::Command& command : vr52::kCommands) {
        if (!Built(command)) continue;
        std::string name(command.name);
        name.resize(std::max<std::size_t>(name.size() + 1, 9), ' ');
        usage += "  " + name + std::string(command.summary) + "\n";
    }
    usage += "Run 'vr52 COMMAND --help' for the options of a command.\n";
    return usage;
}

int RunCommand(int argc, char** argv) {
    const std::string usage = Usage();
    if (argc < 2) {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    const std::string_view name = argv[1];
    if ([[maybe_unused]] const vr52::Command* command = BuiltCommand(name)) {
        int status = 2;
#ifdef VR52_WITH_READ
        if (command->needs == vr52::kSerialPort) {
            vr52::RunLineCommand(argc, argv, status);
            return status;
        }
#endif
        vr52::RunCommandThatNeeds<vr52::kNoPort>(name, argc - 1, argv + 1, status);
        return status;
    }
    if (name == "help") {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    if (name.starts_with("-")) {
        // vr52's own options: --help, --version.
        vr52::CommandLine commandLine("", usage);
        if (const auto status = commandLine.Parse(argc, argv, stdout, stderr, 2)) return *status;
    }
    std::fprintf(stderr, "vr52: unknown command '%s'\n%s", argv[1], usage.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    vr52::GuardStandardStreams();
    vr52::IgnoreBrokenPipe();
    const int status = RunCommand(argc, argv);
    const std::string_view name = argc < 2 ? "" : argv[1];
    return vr52::FinishStandardStreams(BuiltCommand(name) != nullptr ? name : "", status);
}
