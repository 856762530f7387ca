#include "protocol/shortest_text.h"

#include <charconv>
#include <cmath>

namespace vr52 {

std::string ShortestText(float value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // "-1.1754943508222875e-38" is about the longest; 17 digits are the most a double needs.
    char text[40];
    // Without a format, to_chars gives the shortest round-trip text in the C locale: "."
    // whatever the user's regional settings. Widening a single to a double changes nothing.
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value));
    return std::string(text, result.ptr);
}

}  // namespace vr52
