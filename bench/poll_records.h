#pragma once

// What the poll benchmarks read back from the records they make, and the processor time they
// measure it against.

#include <time.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "poll_subcommand.h"

namespace vr52::bench {

// The processor time this process has used so far, in seconds.
inline double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Milliseconds since the epoch of a record's "2026-12-14T12:00:00.123Z"; -1 when it has none.
inline long long TimestampMs(const std::string& line) {
    const std::string key = "\"timestamp\":\"";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return -1;
    std::tm utc{};
    int millis = 0;
    if (std::sscanf(line.c_str() + at + key.size(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &utc.tm_year,
                    &utc.tm_mon, &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec,
                    &millis) != 7) {
        return -1;
    }
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return static_cast<long long>(::timegm(&utc)) * 1000 + millis;
}

// `vr52 poll ARGUMENTS` in this process on the program's own port layer, its records written to
// `records`: the exit status, and the processor time it took in seconds.
struct PollRun {
    int status = 0;
    double cpuSeconds = 0;
};
inline PollRun RunPoll(std::vector<std::string> arguments, std::FILE* records) {
    arguments.insert(arguments.begin(), "poll");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const double before = ProcessCpuSeconds();
    const int status =
        vr52::RunPollCommand(static_cast<int>(arguments.size()), argv.data(), records, stderr);
    return {status, ProcessCpuSeconds() - before};
}

}  // namespace vr52::bench
