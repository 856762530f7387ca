#include "line_commands.h"

#include "command_table.h"
#include "port/system_port.h"

namespace vr52 {

bool RunLineCommand(int argc, char** argv, int& status) {
    // The one place the serial commands' port runtime is made, under the program's own name:
    // before the first port, kept until the command has closed its last.
    const PortRuntime runtime(argv[0]);
    return RunCommandThatNeeds<kSerialPort>(argv[1], argc - 1, argv + 1, status);
}

}  // namespace vr52
