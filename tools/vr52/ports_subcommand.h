#pragma once

#include <cstdio>

namespace vr52 {

// Exit status of `vr52 ports`.
enum PortsExit : int {
    kPortsFound = 0,         // at least one serial port is present
    kPortsNone = 1,          // none is; standard error says what to check
    kPortsBadArguments = 2,  // an unknown argument, or --assign's device does not exist
    kPortsFileError = 3,     // --assign/--unassign could not change the user's assignment file
    // kExitIoError (5): the output could not be written
};

// `vr52 ports [--json]`, `vr52 ports --assign N DEVICE`, `vr52 ports --unassign N`; argv[0]
// is "ports". The listing goes to `out`, messages to `err`.
int RunPortsCommand(int argc, char** argv, std::FILE* out, std::FILE* err);
int RunPortsCommand(int argc, char** argv);

}  // namespace vr52
