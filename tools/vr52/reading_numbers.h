#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "json_output.h"
#include "reading_output.h"
#include "texts/texts.h"

namespace vr52 {

// The numbers of a reading as the machine formats write them (poll's CSV columns, JSON keys and
// gauges, the "values" of every --json object): each field's numbers of kFieldRows, the time's
// two counter parts apart, in its order.
struct NumberRow {
    ReadingField field;      // the field it comes from
    std::size_t part;        // which of the field's numbers: 0, or 1 for the time's timeMinor
    const char* key;         // JSON key and CSV column
    const char* metric;      // Prometheus gauge, without the "vr52_" prefix
    const char* metricHelp;  // the gauge's # HELP text
};

// How many numbers the fields give.
constexpr std::size_t NumberCount() {
    std::size_t count = 0;
    for (const FieldRow& row : kFieldRows) {
        for (const NumberKeys& keys : row.numbers) count += keys.key != nullptr ? 1 : 0;
    }
    return count;
}

inline constexpr std::array<NumberRow, NumberCount()> kNumberRows = [] {
    std::array<NumberRow, NumberCount()> numbers{};
    std::size_t at = 0;
    for (const FieldRow& row : kFieldRows) {
        for (std::size_t part = 0; part < row.numbers.size(); ++part) {
            const NumberKeys& keys = row.numbers[part];
            if (keys.key == nullptr) continue;
            numbers[at++] = {row.field, part, keys.key, keys.metric, keys.metricHelp};
        }
    }
    return numbers;
}();

// A number as text: the exact value ("0.09999847412109375", "123456", see ShortestText), or
// for a value that is no number the window's "INF", "-INF" or "NAN" with `isNumber` false.
struct NumberText {
    std::string text;
    bool isNumber = true;
};

// nullopt when the report has no such value (no reply, or at or after an invalid field).
std::optional<NumberText> NumberTextOf(const ReadingReport& report, const NumberRow& number);

// The value as a double for tables and gauges; nullopt as above.
std::optional<double> NumberOf(const ReadingReport& report, const NumberRow& number);

// {"timeMajor":4660,"timeMinor":59,"volume":123456,"flowRate":0.09999847412109375,...}: every
// key of kNumberRows, null for a value not read, and null for INF or NAN with the window's
// text beside it ("flowRateText":"INF").
Json ValuesJson(const ReadingReport& report);

}  // namespace vr52
