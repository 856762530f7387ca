#pragma once

#include <cstdio>
#include <string_view>

namespace vr52 {

// Exit status of every command whose output could not be written (or, for decode, whose input
// could not be read): the output is then missing or cut short.
inline constexpr int kExitIoError = 5;

// Puts a descriptor that refuses every transfer in place of a closed standard input, output or
// error. No file that the command opens later can then take that number, and writing to a
// closed standard output fails with EBADF as it would have without the stand-in. On Windows
// it also puts the three into binary mode.
void GuardStandardStreams();

// "vr52: decode: write error: No space left on device" on `err`; without a command for the
// tool's own output ("vr52: write error: ...").
void ReportWriteError(std::FILE* err, std::string_view command, int error);

// Flushes standard output and error when the command is done. Returns `status`, or
// kExitIoError when either could not be written; a failure of standard output is reported
// first unless `status` already is kExitIoError (the command reported it then).
int FinishStandardStreams(std::string_view command, int status);

}  // namespace vr52
