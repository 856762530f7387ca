#include "command_table.h"
#include "line_program.h"
#include "port/system_port.h"

namespace vr52 {

// Windows has no Qt to keep out of `vr52`: the line's commands run in this process. That also
// spares handing the arguments to another program through one command-line string, and lets
// Ctrl+C reach the one process that holds the port.
int RunLineProgram(char** argv) {
    int argc = 0;
    while (argv[argc] != nullptr) ++argc;
    int status = 2;
    RunCommandIn<kInLineProgram>(argv[1], argc - 1, argv + 1, status);
    return status;
}

}  // namespace vr52
