#pragma once

#include <string>
#include <utility>
#include <vector>

#include "protocol/reading_texts.h"

namespace vr52 {

// What one decode or read came to, in the order the fields were shown.
struct ReadingOutcome {
    bool accepted = false;      // false when no reply was taken or it was rejected
    bool hasAcceptance = true;  // false for a line that never got as far as the check
    std::vector<std::pair<ReadingField, std::string>> fields;
    std::string error;  // empty when everything went through
};

// One JSON object and a newline:
// {"accepted":true,"time":"4660:59",...}, {"accepted":false,"error":"..."}, {"error":"..."}.
void AppendJson(std::string& out, const ReadingOutcome& outcome);

// The fields as "Caption: text" lines; errors are not included (they go to standard error).
void AppendHuman(std::string& out, const ReadingOutcome& outcome);

// Hex bytes separated by spaces: "01 03 14 ...".
std::string HexText(const unsigned char* bytes, std::size_t count);

}  // namespace vr52
