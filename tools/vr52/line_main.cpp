// vr52-line: the commands of `vr52` that use the serial line, started by `vr52` in its place.
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "poll_subcommand.h"
#include "ports_subcommand.h"
#include "read_subcommand.h"
#include "scan_subcommand.h"
#include "standard_streams.h"

int main(int argc, char** argv) {
    vr52::GuardStandardStreams();
    // A reader that went away is a failed write like any other (exit status 5), also when this
    // program is started on its own.
    ::signal(SIGPIPE, SIG_IGN);
    const std::string_view command = argc < 2 ? "" : argv[1];
    // Qt's serial port wants an application object for its notifiers: one for every command.
    int qtArgc = 1;
    QCoreApplication application(qtArgc, argv);
    if (command == "read") {
        return vr52::FinishStandardStreams(command, vr52::RunReadCommand(argc - 1, argv + 1));
    }
    if (command == "ports") {
        return vr52::FinishStandardStreams(command, vr52::RunPortsCommand(argc - 1, argv + 1));
    }
    if (command == "scan") {
        return vr52::FinishStandardStreams(command, vr52::RunScanCommand(argc - 1, argv + 1));
    }
    if (command == "poll") {
        return vr52::FinishStandardStreams(command, vr52::RunPollCommand(argc - 1, argv + 1));
    }
    // Only `vr52` starts this program, with one of the commands above.
    std::fprintf(stderr, "vr52-line: unknown command '%.*s'; run 'vr52 --help'\n",
                 static_cast<int>(command.size()), command.data());
    return 2;
}
