#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vr52 {

// Every JSON document of the companion: keys in the order they were set.
using Json = nlohmann::ordered_json;

// A number that is written as the given text ("0.099998474", "-0", "1e+07"): the records carry
// the shortest text of each single-precision value, and the library would write that value
// through a double ("-0.0", "0.0001", "10000000.0"). `text` must be a JSON number.
Json JsonNumberText(std::string_view text);

// Adds the members of the object `members` to the object `object`, after its own.
void AppendMembers(Json& object, Json members);

// `document` as one compact line of JSON with its newline. Text that is not well-formed UTF-8
// (a device path is any bytes) is written as U+FFFD, the replacement character, so that every
// parser takes the line.
std::string JsonLine(const Json& document);

}  // namespace vr52
