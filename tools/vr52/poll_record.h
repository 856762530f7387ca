#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "line_read.h"
#include "protocol/meter_reading.h"
#include "reading_output.h"

namespace vr52 {

// One read of `vr52 poll`, as every output format writes it.
struct PollRecord {
    std::chrono::system_clock::time_point timestamp;  // when the read started
    std::string port;                                 // the port's label
    std::string address;                              // the address text as given
    LineReadEnd end = LineReadEnd::ValuesRead;
    std::chrono::milliseconds late{0};  // how far after its slot the read started
    ReadingReport report;               // the window's texts, acceptance and the message
    MeterReading reading;               // the values of the decoded fields
    std::size_t decoded = 0;            // fields of kReadingFields decoded, in order
};

// The record of a read that started at `timestamp` and `late` after its slot, with the values
// the read decoded (up to an invalid one).
PollRecord MakePollRecord(const LineRead& read, std::chrono::system_clock::time_point timestamp,
                          std::chrono::milliseconds late, std::string port, std::string address);

// The numbers of a record, one per column: the time's two parts apart.
enum class PollNumber {
    TimeHours,
    TimeMinutes,
    Volume,
    FlowRate,
    Temperature,
    Pressure,
    Frequency
};

struct PollNumberRow {
    PollNumber number;
    ReadingField field;  // the field it comes from
    const char* key;     // JSON key and CSV column
    const char* metric;  // Prometheus gauge, without its "vr52_" prefix; nullptr for none
    const char* help;    // its # HELP text
};

// The time has no gauge of its own part by part: Prometheus wants one value in seconds.
inline constexpr std::array<PollNumberRow, 7> kPollNumberRows = {{
    {PollNumber::TimeHours, ReadingField::Time, "timeHours", nullptr, nullptr},
    {PollNumber::TimeMinutes, ReadingField::Time, "timeMinutes", nullptr, nullptr},
    {PollNumber::Volume, ReadingField::Volume, "volume", "volume", "Volume counter."},
    {PollNumber::FlowRate, ReadingField::FlowRate, "flowRate", "flow_rate", "Flow rate."},
    {PollNumber::Temperature, ReadingField::Temperature, "temperature", "temperature",
     "Temperature."},
    {PollNumber::Pressure, ReadingField::Pressure, "pressure", "pressure", "Pressure."},
    {PollNumber::Frequency, ReadingField::Frequency, "frequency", "frequency", "Frequency."},
}};

// A number of a record as text: the exact decimal ("0.099998474", "123456"), or for a value
// that is no number the window's "INF", "-INF" or "NAN" with `isNumber` false.
struct PollNumberText {
    std::string text;
    bool isNumber = true;
};

// nullopt when the record has no such value (no reply, or at or after an invalid field).
std::optional<PollNumberText> NumberTextOf(const PollRecord& record, PollNumber number);

// The value as a double for tables and gauges; nullopt as above.
std::optional<double> NumberOf(const PollRecord& record, PollNumber number);

// The window's text of a field in the record, nullopt when it was not shown.
std::optional<std::string> FieldTextOf(const PollRecord& record, ReadingField field);

// "2026-12-14T12:00:00.123Z".
std::string IsoUtcText(std::chrono::system_clock::time_point time);

}  // namespace vr52
