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
// gauges, the "values" of every --json object): one per field, the time's hours and minutes
// apart. Made from kFieldRows, in its order.
struct NumberRow {
    ReadingField field;  // the field it comes from
    std::size_t part;    // which of the field's numbers: 0, or 1 for the time's minutes
    const char* key;     // JSON key and CSV column
};

// How many numbers the fields give: one each, or one per part.
constexpr std::size_t NumberCount() {
    std::size_t count = 0;
    for (const FieldRow& row : kFieldRows) count += row.partKeys[0] != nullptr ? 2 : 1;
    return count;
}

inline constexpr std::array<NumberRow, NumberCount()> kNumberRows = [] {
    std::array<NumberRow, NumberCount()> numbers{};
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

// {"timeHours":4660,"timeMinutes":59,"volume":123456,"flowRate":0.09999847412109375,...}: every
// key of kNumberRows, null for a value not read, and null for INF or NAN with the window's
// text beside it ("flowRateText":"INF").
Json ValuesJson(const ReadingReport& report);

}  // namespace vr52
