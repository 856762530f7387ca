#include "poll_log.h"

namespace vr52 {
namespace {

// The time, the port and the address, as every line of the log starts.
std::string LineStart(const PollRecord& record) {
    return "vr52: poll: " + IsoUtcText(record.timestamp) + ' ' + record.port + " address " +
           record.address + ": ";
}

// One entry of the journal is one line: a line break in a message would split it.
std::string OnOneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

}  // namespace

std::string ReadFailureLine(const PollRecord& record) {
    std::string line = LineStart(record) + LineReadEndName(record.end);
    if (!record.report.error.empty()) line += ": " + record.report.error;
    if (record.echoSuspected) line += std::string("; hint: ") + kEchoHintText;
    return OnOneLine(std::move(line)) + '\n';
}

std::string RecoveryLine(const PollRecord& record, long long failedInARow) {
    return OnOneLine(LineStart(record) + "read again after " + std::to_string(failedInARow) +
                     (failedInARow == 1 ? " failed read" : " failed reads")) +
           '\n';
}

void PollLog::Note(const PollRecord& record) {
    std::string line;
    long long& failed = failedInARow_[record.address];
    if (record.end != LineReadEnd::ValuesRead) {
        ++failed;
        line = ReadFailureLine(record);
    } else if (failed > 0) {
        line = RecoveryLine(record, failed);
        failed = 0;
    }
    // The log is a side channel: the records are what the command answers for.
    if (!line.empty()) {
        std::fputs(line.c_str(), err_);
        std::fflush(err_);
    }
}

}  // namespace vr52
