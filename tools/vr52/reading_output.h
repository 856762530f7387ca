#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/meter_reading.h"

namespace vr52 {

// What one decode or read came to, in the order the fields were shown.
struct ReadingReport {
    bool accepted = false;      // false when no reply was taken or it was rejected
    bool hasAcceptance = true;  // false for a line that never got as far as the check
    std::vector<std::pair<ReadingField, std::string>> fields;
    std::string error;  // empty when everything went through
};

// `text` as a JSON string, quotes included: UTF-8 passes through; quotes, backslashes and
// control characters are escaped.
void AppendJsonString(std::string& out, std::string_view text);

// One JSON object and a newline:
// {"accepted":true,"time":"4660:59",...}, {"accepted":false,"error":"..."}, {"error":"..."}.
void AppendJson(std::string& out, const ReadingReport& report);

// The fields as "Caption: text" lines; errors are not included (they go to standard error).
void AppendHuman(std::string& out, const ReadingReport& report);

}  // namespace vr52
