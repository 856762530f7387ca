#include "protocol/shortest_text.h"

#include <charconv>
#include <cmath>

namespace vr52 {

std::string ShortestText(float value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // "-1.1754944e-38" is the longest a single gives.
    char text[32];
    // Without a format, to_chars gives the shortest round-trip text in the C locale: "."
    // whatever the user's regional settings.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace vr52
