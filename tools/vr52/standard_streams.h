#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

namespace vr52 {

// Exit status of every command whose output could not be written (or, for decode, whose input
// could not be read): the output is then missing or cut short.
inline constexpr int kExitIoError = 5;

// Puts a descriptor that refuses every transfer in place of a closed standard input, output or
// error. No file that the command opens later can then take that number, and writing to a
// closed standard output fails with EBADF as it would have without the stand-in. On Windows
// it also puts the three into binary mode and has the console show the output as UTF-8.
void GuardStandardStreams();

// True when `file` is a terminal (on Windows a console).
bool IsTerminal(std::FILE* file);

// Has `file` take the sequences that move the cursor and clear a line (turned on in a Windows
// console); false where it cannot, and what is written there should then not move the cursor.
bool EnableCursorMovement(std::FILE* file);

// The size of the terminal `file` is, in characters; nullopt where it tells none (no terminal).
struct TerminalSize {
    std::size_t columns = 0;
    std::size_t rows = 0;
};
std::optional<TerminalSize> TerminalSizeOf(std::FILE* file);

// A reader that went away (`vr52 poll | head -1`) is a failed write like any other: the
// message and exit status 5, not death by SIGPIPE.
void IgnoreBrokenPipe();

// Writes `text` whole to `file` and flushes it. Returns 0, or the error number of the failed
// write (EIO when the stream only set its error flag).
int WriteWhole(std::FILE* file, std::string_view text);

// "vr52: decode: write error: No space left on device" on `err`; without a command for the
// tool's own output ("vr52: write error: ..."), without a cause when `error` is 0.
void ReportWriteError(std::FILE* err, std::string_view command, int error);
// The same with the cause as text: "vr52: poll: write error: out.csv: No space left on device".
void ReportWriteError(std::FILE* err, std::string_view command, std::string_view reason);

// Where a command writes what it has to say: every write whole and flushed, a failed write
// reported once as ReportWriteError does, and nothing written after it.
class CommandOutput {
  public:
    CommandOutput(std::string_view command, std::FILE* out, std::FILE* err)
        : command_(command), out_(out), err_(err) {}

    // False when this or an earlier write failed.
    bool Write(std::string_view text);
    bool Failed() const { return failed_; }
    // `status`, or kExitIoError after a failed write.
    int Status(int status) const { return failed_ ? kExitIoError : status; }

  private:
    std::string_view command_;
    std::FILE* out_;
    std::FILE* err_;
    bool failed_ = false;
};

// Flushes standard output and error when the command is done. Returns `status`, or
// kExitIoError when either could not be written; a failure of standard output is reported
// first unless `status` already is kExitIoError (the command reported it then).
int FinishStandardStreams(std::string_view command, int status);

}  // namespace vr52
