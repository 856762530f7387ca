/*
 * Turns a decoded reading into numbers for the machine formats: exact text, a double or a JSON
 * object. Both lookups first check that the field was decoded, then pick the value by the field's
 * form: time and volume from their own members, the rest through the member pointer in the field's
 * row. The JSON object is built from the text lookup, so the digits never pass through a double.
 */
#include "reading_numbers.h"

#include <cmath>

#include "protocol/shortest_text.h"

namespace vr52 {
namespace {

const std::string kNegativeZeroJson = "-0.0";

// `fields` is filled in order and ends at an invalid field, so its size tells what is present:
// with two entries, enum values 0 and 1 are there and 2 is not. The enum must keep that order.
bool HasField(const ReadingReport& report, ReadingField field) {
    return static_cast<std::size_t>(field) < report.fields.size();
}

}  // namespace

std::optional<NumberText> NumberTextOf(const ReadingReport& report, const NumberRow& number) {
    if (!HasField(report, number.field)) return std::nullopt;
    const MeterReading& reading = report.reading;
    switch (RowOf(number.field).form) {
        case TextForm::Time:
            return NumberText{
                std::to_string(number.part == 0 ? reading.timeMajor : reading.timeMinor)};
        case TextForm::Integer:
            return NumberText{std::to_string(reading.volume)};
        case TextForm::Fixed:
        case TextForm::General:
            break;
    }
    const float value = reading.*RowOf(number.field).number;
    return NumberText{ShortestText(value), std::isfinite(value)};
}

std::optional<double> NumberOf(const ReadingReport& report, const NumberRow& number) {
    if (!HasField(report, number.field)) return std::nullopt;
    const MeterReading& reading = report.reading;
    switch (RowOf(number.field).form) {
        case TextForm::Time:
            return number.part == 0 ? reading.timeMajor : reading.timeMinor;
        case TextForm::Integer:
            return reading.volume;
        case TextForm::Fixed:
        case TextForm::General:
            break;
    }
    return reading.*RowOf(number.field).number;
}

Json ValuesJson(const ReadingReport& report) {
    Json values = Json::object();
    for (const NumberRow& number : kNumberRows) {
        const auto text = NumberTextOf(report, number);
        if (!text) {
            values[number.key] = Json();
        } else if (!text->isNumber) {
            // JSON has no literal for infinity or NaN; a bare INF would make the line unparsable.
            values[number.key] = Json();
            values[std::string(number.key) + "Text"] = text->text;
        } else {
            // A JSON number without a fraction is an integer to many parsers (Python's json),
            // and an integer has no negative zero.
            values[number.key] =
                JsonNumberText(text->text == "-0" ? kNegativeZeroJson : text->text);
        }
    }
    return values;
}

}  // namespace vr52
