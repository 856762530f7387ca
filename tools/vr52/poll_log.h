#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "poll_record.h"

namespace vr52 {

// What a poll tells its log (standard error, the journal under systemd) besides its records:
// one line for every failed read, one when a meter's reads succeed again after failures,
// nothing for a good read, so that a service that runs for months keeps a short log. Each meter
// of the bus counts its own failures.
class PollLog {
  public:
    explicit PollLog(std::FILE* err) : err_(err) {}
    void Note(const PollRecord& record);

  private:
    std::FILE* err_;
    std::map<std::string, long long> failedInARow_;  // by address
};

// "vr52: poll: 2026-12-14T12:00:00.123Z /dev/ttyUSB0 address 1: no reply: <message>", and
// "; hint: <kEchoHintText>" when the reply began with the request's own bytes.
std::string ReadFailureLine(const PollRecord& record);
// "vr52: poll: 2026-12-14T12:00:10.123Z /dev/ttyUSB0 address 1: read again after 3 failed reads"
std::string RecoveryLine(const PollRecord& record, long long failedInARow);

}  // namespace vr52
