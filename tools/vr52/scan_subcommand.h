#pragma once

#include <cstdio>

namespace vr52 {

// Exit status of `vr52 scan`.
enum ScanExit : int {
    kScanFound = 0,         // at least one address answered with an accepted reply
    kScanNothing = 1,       // no address did
    kScanBadArguments = 2,  // bad options
    kScanCannotOpen = 3,    // the port could not be opened
    // kExitIoError (5): the output could not be written; 128 + N: stopped by signal N
};

// `vr52 scan [--port N | --device PATH] [--from A] [--to B] [--timeout MS] [--retries N]
// [--json] [--verbose]`; argv[0] is "scan". Each address that answers goes to `out` as soon as
// it is found; progress (when `err` is a terminal) and messages go to `err`.
int RunScanCommand(int argc, char** argv, std::FILE* out, std::FILE* err);
int RunScanCommand(int argc, char** argv);

}  // namespace vr52
