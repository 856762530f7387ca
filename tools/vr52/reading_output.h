#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json_output.h"
#include "protocol/meter_reading.h"

namespace vr52 {

// What one decode or read came to, in the order the fields were shown.
struct ReadingReport {
    bool accepted = false;      // false when no reply was taken or it was rejected
    bool hasAcceptance = true;  // false for a line that never got as far as the check
    // The texts of the decoded fields, in kReadingFields' order up to an invalid one.
    std::vector<std::pair<ReadingField, std::string>> fields;
    std::string error;     // empty when everything went through
    MeterReading reading;  // the values of the fields in `fields`
};

// What of a report its JSON object carries besides acceptance and the message.
struct ReportParts {
    bool texts = true;   // the window's texts under the fields' keys
    bool values = true;  // "values" (ValuesJson) when the reply was accepted
};

// The length of the well-formed UTF-8 sequence at `text[at]` (1 to 4 bytes), or 0 when the
// byte there starts none: a stray continuation byte, an overlong form, a surrogate, a code
// point beyond U+10FFFF or a sequence cut short.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// The report as one JSON object, keys in this order:
// {"accepted":true,"time":"4660:59",...,"values":{...}}, {"accepted":false,"error":"..."},
// {"error":"..."}.
Json ReportJson(const ReadingReport& report, ReportParts parts = {});

// ReportJson as one line (JsonLine).
void AppendJson(std::string& out, const ReadingReport& report);

// The fields as "Caption: text" lines, each after `indent` (a meter's under its address);
// errors are not included (they go to standard error).
void AppendHuman(std::string& out, const ReadingReport& report, std::string_view indent = {});

}  // namespace vr52
