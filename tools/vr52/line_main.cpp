// vr52-line: the commands of `vr52` that use the serial line, started by `vr52` in its place.
#include <csignal>
#include <cstdio>
#include <string_view>

#include "command_table.h"
#include "standard_streams.h"

int main(int argc, char** argv) {
    vr52::GuardStandardStreams();
    // A reader that went away is a failed write like any other (exit status 5), also when this
    // program is started on its own.
    ::signal(SIGPIPE, SIG_IGN);
    const std::string_view command = argc < 2 ? "" : argv[1];
    int status = 0;
    if (vr52::RunCommandIn<vr52::kInLineProgram>(command, argc - 1, argv + 1, status)) {
        return vr52::FinishStandardStreams(command, status);
    }
    // Only `vr52` starts this program, with one of its commands on the line.
    std::fprintf(stderr, "vr52-line: unknown command '%.*s'; run 'vr52 --help'\n",
                 static_cast<int>(command.size()), command.data());
    return 2;
}
