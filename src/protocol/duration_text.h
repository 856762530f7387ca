#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vr52 {

// A duration as typed on a command line: a decimal number and its unit, ms, s, m or h
// ("500ms", "0.5s", "2s", "1m"), in whole milliseconds, as many as std::chrono::milliseconds
// holds. A bare number counts in `bareUnit`; without one it is no duration. nullopt for
// anything else ("1.5ms", "-1s", "1 s", "1S", more milliseconds than that).
std::optional<std::chrono::milliseconds> DurationFromText(
    std::string_view text, std::optional<std::chrono::milliseconds> bareUnit);

// The duration in its largest whole unit: "24h", "10m", "1ms".
std::string DurationText(std::chrono::milliseconds duration);

}  // namespace vr52
