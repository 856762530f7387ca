// Any bytes as a number or a duration a user typed for an option (--timeout, --retries,
// --every, --count, ...): what is accepted has exactly the value the text says, within the
// option's bounds, and a duration told back reads as the same; what is refused is refused
// with the option's own message. The values are checked against exact arithmetic of our own.
//
// Input: byte 0 a duration's bare unit, bytes 1 and 2 the bounds (from a table of the real
// ones and the extremes), then the text (without a zero byte, as on a command line).

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "command_options.h"
#include "protocol/duration_text.h"

namespace {

using std::chrono::milliseconds;
using Wide = __int128;

void Check(bool ok, const char* what, std::string_view text) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s for a text of %zu bytes\n", what, text.size());
    std::abort();
}

constexpr long long kBounds[] = {
    LLONG_MIN, -5, 0, 1, 4, 100, 255, 1'000, 600'000, 86'400'000, 1'000'000'000'000LL, LLONG_MAX};
constexpr std::optional<long long> kBareUnits[] = {std::nullopt, 1, 1'000, 60'000, 3'600'000};

// The value of decimal digits, nullopt when there are none, another character, or so many
// beyond the leading zeros that even 128 bits do not hold them.
std::optional<Wide> DecimalValue(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.size() > 36) return std::nullopt;
    Wide value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A whole number as from_chars reads one: an optional '-', then digits.
std::optional<Wide> WholeValue(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    const std::optional<Wide> value = DecimalValue(text);
    if (!value) return std::nullopt;
    return negative ? -*value : *value;
}

void CheckNumber(std::string_view text, long long min, long long max) {
    std::optional<long long> value;
    try {
        value = vr52::NumberOption("--n", text, min, max);
    } catch (const vr52::OptionError& error) {
        Check(error.what() == "--n: '" + std::string(text) + "' is not a whole number from " +
                                  std::to_string(min) + " to " + std::to_string(max),
              "a number is refused with another message", text);
    }
    const std::optional<Wide> expected = WholeValue(text);
    const bool allowed = expected && *expected >= min && *expected <= max;
    Check(value.has_value() == allowed, "a number is taken or refused wrongly", text);
    if (value) Check(*value == *expected, "a number has another value than its text", text);
}

// The duration's value in milliseconds times 10^(its fraction's digits), and that power.
struct Exact {
    Wide scaled = 0;
    Wide scale = 1;
};

// What the text says, where it has the form of a duration (digits, a fraction after '.', a
// unit or none), else nullopt.
std::optional<Exact> ExactDuration(std::string_view text, std::optional<long long> bareUnit) {
    std::size_t end = 0;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) {
        ++end;
    }
    const std::string_view unit = text.substr(end);
    std::optional<long long> unitMs;
    if (unit.empty()) unitMs = bareUnit;
    if (unit == "ms") unitMs = 1;
    if (unit == "s") unitMs = 1'000;
    if (unit == "m") unitMs = 60'000;
    if (unit == "h") unitMs = 3'600'000;
    if (!unitMs) return std::nullopt;
    const std::string_view number = text.substr(0, end);
    const std::size_t point = number.find('.');
    const std::optional<Wide> whole = DecimalValue(number.substr(0, point));
    // Beyond 64 bits it is no duration; the bound keeps the products below within 128.
    if (!whole || whole > Wide(1) << 64) return std::nullopt;
    Exact exact;
    exact.scaled = *whole;
    if (point != std::string_view::npos) {
        const std::string_view fraction = number.substr(point + 1);
        const std::optional<Wide> digits = DecimalValue(fraction);
        if (!digits || fraction.size() > 12) return std::nullopt;
        for (std::size_t i = 0; i < fraction.size(); ++i) exact.scale *= 10;
        exact.scaled = exact.scaled * exact.scale + *digits;
    }
    exact.scaled *= *unitMs;
    return exact;
}

void CheckDuration(std::string_view text, std::optional<long long> bareUnitMs) {
    std::optional<milliseconds> bareUnit;
    if (bareUnitMs) bareUnit = milliseconds(*bareUnitMs);
    const std::optional<milliseconds> duration = vr52::DurationFromText(text, bareUnit);
    if (!duration) return;
    Check(duration->count() >= 0, "a negative duration", text);
    const std::optional<Exact> exact = ExactDuration(text, bareUnitMs);
    Check(exact.has_value(), "a duration is taken from a text of another form", text);
    Check(Wide(duration->count()) * exact->scale == exact->scaled,
          "a duration has another value than its text", text);
    const std::string told = vr52::DurationText(*duration);
    if (duration->count() == 0) {
        Check(told == "0", "no time is not told as 0", text);
    } else {
        Check(vr52::DurationFromText(told, std::nullopt) == duration,
              "a duration told does not read back", text);
    }
}

void CheckDurationOption(std::string_view text, long long min, long long max,
                         std::optional<long long> bareUnitMs) {
    if (min < 0 || max < 0) return;
    std::optional<milliseconds> bareUnit;
    if (bareUnitMs) bareUnit = milliseconds(*bareUnitMs);
    const std::optional<milliseconds> duration = vr52::DurationFromText(text, bareUnit);
    try {
        const milliseconds taken =
            vr52::DurationOption("--d", text, milliseconds(min), milliseconds(max), bareUnit);
        Check(duration == taken, "the option takes another duration", text);
        Check(taken.count() >= min && taken.count() <= max, "a duration beyond its bounds", text);
    } catch (const vr52::OptionError& error) {
        Check(!duration || duration->count() < min || duration->count() > max,
              "a duration within its bounds is refused", text);
        Check(std::string_view(error.what())
                  .starts_with("--d: '" + std::string(text) + "' is not a duration from " +
                               vr52::DurationText(milliseconds(min)) + " to " +
                               vr52::DurationText(milliseconds(max))),
              "a duration is refused with another message", text);
    }
}

void CheckTimeout(std::string_view text) {
    std::optional<milliseconds> timeout;
    try {
        timeout = vr52::TimeoutOption(text);
    } catch (const vr52::OptionError& error) {
        Check(std::string_view(error.what()).starts_with("--timeout: '" + std::string(text) + "'"),
              "a timeout is refused with another message", text);
    }
    // A bare number counts in milliseconds; anything else is a duration with its unit.
    std::optional<Wide> expected = DecimalValue(text);
    if (!expected) {
        if (const std::optional<Exact> exact = ExactDuration(text, std::nullopt);
            exact && exact->scaled % exact->scale == 0) {
            expected = exact->scaled / exact->scale;
        }
    }
    const bool allowed = expected && *expected >= 1 && *expected <= 600'000;
    if (timeout) {
        Check(allowed && Wide(timeout->count()) == *expected,
              "a timeout has another value than its text", text);
    } else if (allowed && text.size() <= 12) {
        Check(false, "a timeout within its bounds is refused", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    constexpr std::size_t kUnits = sizeof kBareUnits / sizeof kBareUnits[0];
    constexpr std::size_t kBoundCount = sizeof kBounds / sizeof kBounds[0];
    const std::optional<long long> bareUnit = kBareUnits[data[0] % kUnits];
    const long long min = kBounds[data[1] % kBoundCount];
    const long long max = kBounds[data[2] % kBoundCount];
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);
    // A command line's word ends at a zero byte: it never holds one.
    if (text.find('\0') != std::string_view::npos) return 0;

    CheckNumber(text, min, max);
    CheckDuration(text, bareUnit);
    CheckDurationOption(text, min, max, bareUnit);
    CheckTimeout(text);
    return 0;
}
