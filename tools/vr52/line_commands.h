#pragma once

namespace vr52 {

// Runs the command on the serial line that argv[1] names (`vr52 read`), argv as `vr52` got
// it, in this process. Returns false, with `status` untouched, when argv[1] names no such
// command.
bool RunLineCommand(int argc, char** argv, int& status);

}  // namespace vr52
