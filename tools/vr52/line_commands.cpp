/*
 * Hands argv[1] and what follows to its serial-line command; argc must be at least 2.
 */
#include "line_commands.h"

#include "command_table.h"

namespace vr52 {

bool RunLineCommand(int argc, char** argv, int& status) {
    return RunCommandThatNeeds<kSerialPort>(argv[1], argc - 1, argv + 1, status);
}

}  // namespace vr52
