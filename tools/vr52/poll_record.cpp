#include "poll_record.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace vr52 {
PollRecord MakePollRecord(const LineRead& read, std::chrono::system_clock::time_point timestamp,
                          std::chrono::milliseconds late, std::string port, std::string address) {
    PollRecord record;
    record.timestamp = timestamp;
    record.late = late;
    record.port = std::move(port);
    record.address = std::move(address);
    record.end = read.end;
    record.report = read.report;
    record.echoSuspected = read.echoSuspected;
    return record;
}

std::optional<std::string> FieldTextOf(const PollRecord& record, ReadingField field) {
    for (const auto& [shown, text] : record.report.fields) {
        if (shown == field) return text;
    }
    return std::nullopt;
}

std::string IsoUtcText(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // The calendar of <chrono>: the same on every system, no C library's time functions.
    const auto millis = floor<milliseconds>(time);
    const auto day = floor<days>(millis);
    const year_month_day date(day);
    const hh_mm_ss clock(millis - day);
    char text[40];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

}  // namespace vr52
