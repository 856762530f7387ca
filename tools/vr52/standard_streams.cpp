#include "standard_streams.h"

#include <cerrno>
#include <cstring>

#include "standard_streams_system.h"

namespace vr52 {
namespace {

// True when the stream holds output that could not be written; `error` is its cause, or 0
// when an earlier write failed and its cause is no longer known.
bool WriteFailed(std::FILE* stream, int& error) {
    errno = 0;
    const bool flushFailed = std::fflush(stream) != 0;
    error = flushFailed ? errno : 0;
    return flushFailed || std::ferror(stream) != 0;
}

}  // namespace

void GuardStandardStreams() {
    for (const int fd : {0, 1, 2}) {
        if (!StandardDescriptorClosed(fd)) continue;
        // Open for the other direction, so that every read or write on it fails with EBADF.
        // The lowest free number is taken, and the ones below fd are open by now.
        const int standIn = OpenNullDevice(/*forReading=*/fd != 0);
        if (standIn >= 0 && standIn != fd) CloseDescriptor(standIn);
    }
    UseBinaryStandardStreams();
    UseUtf8Console();
}

int WriteWhole(std::FILE* file, std::string_view text) {
    errno = 0;
    // Some streams count a failed write as written and only set the error flag.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                         std::fflush(file) == 0 && std::ferror(file) == 0;
    if (written) return 0;
    return errno != 0 ? errno : EIO;
}

void ReportWriteError(std::FILE* err, std::string_view command, int error) {
    ReportWriteError(err, command, error != 0 ? std::string_view(std::strerror(error)) : "");
}

void ReportWriteError(std::FILE* err, std::string_view command, std::string_view reason) {
    std::fprintf(err, "vr52: %.*s%swrite error%s%.*s\n", static_cast<int>(command.size()),
                 command.data(), command.empty() ? "" : ": ", reason.empty() ? "" : ": ",
                 static_cast<int>(reason.size()), reason.data());
}

bool CommandOutput::Write(std::string_view text) {
    if (failed_) return false;
    if (const int error = WriteWhole(out_, text); error != 0) {
        failed_ = true;
        ReportWriteError(err_, command_, error);
    }
    return !failed_;
}

int FinishStandardStreams(std::string_view command, int status) {
    int error = 0;
    if (WriteFailed(stdout, error) && status != kExitIoError) {
        ReportWriteError(stderr, command, error);
        status = kExitIoError;
    }
    // A message that could not be shown still makes the run a failure; there is nowhere left
    // to say so.
    if (WriteFailed(stderr, error)) status = kExitIoError;
    return status;
}

}  // namespace vr52
