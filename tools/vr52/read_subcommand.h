#pragma once

#include <cstdio>

namespace vr52 {

// Exit status of `vr52 read`.
enum ReadExit : int {
    kReadAllSix = 0,        // all six values read and printed
    kReadNoGoodReply = 1,   // the device answered wrongly, not in time, or the line was lost
    kReadBadArguments = 2,  // bad options or an address text that is no integer
    kReadCannotOpen = 3,    // the port could not be opened or set up
    kReadInvalidValue = 4,  // an accepted reply held an invalid value; the fields before it
                            // are printed
    // kExitIoError (5): the output could not be written
};

// `vr52 read [--port N | --device PATH] --address TEXT [--json] [--verbose]`; argv[0] is
// "read". Values go to `out`, messages and the --verbose trace to `err`.
int RunReadCommand(int argc, char** argv, std::FILE* out, std::FILE* err);
int RunReadCommand(int argc, char** argv);

}  // namespace vr52
