#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "line_read.h"
#include "reading_output.h"
#include "texts/texts.h"

namespace vr52 {

// One read of `vr52 poll`, as every output format writes it.
struct PollRecord {
    std::chrono::system_clock::time_point timestamp;  // when the read started
    std::string port;                                 // the port's label
    std::string address;                              // the address text as given
    LineReadEnd end = LineReadEnd::ValuesRead;
    std::chrono::milliseconds late{0};  // how far after its slot the read started
    ReadingReport report;               // the values and texts, acceptance and the message
    bool echoSuspected = false;         // the reply began with the request's own bytes
};

// The record of a read that started at `timestamp` and `late` after its slot, with the values
// the read decoded (up to an invalid one).
PollRecord MakePollRecord(const LineRead& read, std::chrono::system_clock::time_point timestamp,
                          std::chrono::milliseconds late, std::string port, std::string address);

// The window's text of a field in the record, nullopt when it was not shown.
std::optional<std::string> FieldTextOf(const PollRecord& record, ReadingField field);

// "2026-12-14T12:00:00.123Z".
std::string IsoUtcText(std::chrono::system_clock::time_point time);

}  // namespace vr52
