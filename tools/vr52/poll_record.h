#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "line_read.h"
#include "protocol/meter_reading.h"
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
    ReadingReport report;               // the window's texts, acceptance and the message
    MeterReading reading;               // the values of the decoded fields
    std::size_t decoded = 0;            // fields of kReadingFields decoded, in order
};

// The record of a read that started at `timestamp` and `late` after its slot, with the values
// the read decoded (up to an invalid one).
PollRecord MakePollRecord(const LineRead& read, std::chrono::system_clock::time_point timestamp,
                          std::chrono::milliseconds late, std::string port, std::string address);

// One number of a record, one per column: a field's value, the time's hours and minutes
// apart. Made from kFieldRows, in its order.
struct PollNumberRow {
    ReadingField field;  // the field it comes from
    std::size_t part;    // which of the field's numbers: 0, or 1 for the time's minutes
    const char* key;     // JSON key and CSV column
};

// How many numbers the fields give: one each, or one per part.
constexpr std::size_t PollNumberCount() {
    std::size_t count = 0;
    for (const FieldRow& row : kFieldRows) count += row.partKeys[0] != nullptr ? 2 : 1;
    return count;
}

inline constexpr std::array<PollNumberRow, PollNumberCount()> kPollNumberRows = [] {
    std::array<PollNumberRow, PollNumberCount()> numbers{};
    std::size_t at = 0;
    for (const FieldRow& row : kFieldRows) {
        if (row.partKeys[0] == nullptr) {
            numbers[at++] = {row.field, 0, row.jsonKey};
            continue;
        }
        for (std::size_t part = 0; part < row.partKeys.size(); ++part) {
            numbers[at++] = {row.field, part, row.partKeys[part]};
        }
    }
    return numbers;
}();

// A number of a record as text: the exact decimal ("0.099998474", "123456"), or for a value
// that is no number the window's "INF", "-INF" or "NAN" with `isNumber` false.
struct PollNumberText {
    std::string text;
    bool isNumber = true;
};

// nullopt when the record has no such value (no reply, or at or after an invalid field).
std::optional<PollNumberText> NumberTextOf(const PollRecord& record, const PollNumberRow& number);

// The value as a double for tables and gauges; nullopt as above.
std::optional<double> NumberOf(const PollRecord& record, const PollNumberRow& number);

// The window's text of a field in the record, nullopt when it was not shown.
std::optional<std::string> FieldTextOf(const PollRecord& record, ReadingField field);

// "2026-12-14T12:00:00.123Z".
std::string IsoUtcText(std::chrono::system_clock::time_point time);

}  // namespace vr52
