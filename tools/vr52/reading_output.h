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

// The length of the well-formed UTF-8 sequence at `text[at]` (1 to 4 bytes), or 0 when the
// byte there starts none: a stray continuation byte, an overlong form, a surrogate, a code
// point beyond U+10FFFF or a sequence cut short.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// `text` as a JSON string, quotes included: UTF-8 passes through; quotes, backslashes and
// control characters are escaped; every byte that is not part of well-formed UTF-8 (a device
// path is any bytes) becomes \ufffd, the replacement character, so that the output stays
// valid JSON for every parser.
void AppendJsonString(std::string& out, std::string_view text);

// One JSON object and a newline:
// {"accepted":true,"time":"4660:59",...}, {"accepted":false,"error":"..."}, {"error":"..."}.
void AppendJson(std::string& out, const ReadingReport& report);

// The fields as "Caption: text" lines; errors are not included (they go to standard error).
void AppendHuman(std::string& out, const ReadingReport& report);

}  // namespace vr52
