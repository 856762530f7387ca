#include "protocol/duration_text.h"

#include <limits>

namespace vr52 {

using std::chrono::milliseconds;

namespace {

struct Unit {
    std::string_view name;
    long long ms;
};
// The largest first: a bound is told in the largest unit that gives it whole.
constexpr Unit kUnits[] = {{"h", 3'600'000}, {"m", 60'000}, {"s", 1'000}, {"ms", 1}};

constexpr long long kMostMs = std::numeric_limits<long long>::max();

// Digits only, at most `most` of them, of a value at most `largest`; nullopt otherwise. An
// empty run is 0 digits.
std::optional<long long> Digits(std::string_view text, std::size_t most, long long largest) {
    if (text.size() > most) return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (value > (largest - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::optional<milliseconds> DurationFromText(std::string_view text,
                                             std::optional<milliseconds> bareUnit) {
    std::size_t end = 0;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) {
        ++end;
    }
    const std::string_view number = text.substr(0, end);
    const std::string_view unitName = text.substr(end);
    std::optional<long long> unitMs;
    if (unitName.empty() && bareUnit) unitMs = bareUnit->count();
    for (const Unit& unit : kUnits) {
        if (unitName == unit.name) unitMs = unit.ms;
    }
    if (!unitMs) return std::nullopt;
    const std::size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    // Every duration that milliseconds hold, so that each one told reads back; nine digits of
    // a fraction keep its product within 64 bits in every unit. A fraction needs a digit.
    const std::optional<long long> wholeValue =
        Digits(whole, std::string_view::npos, kMostMs / *unitMs);
    const std::optional<long long> fractionValue = Digits(fraction, 9, kMostMs);
    if (whole.empty() || !wholeValue || !fractionValue ||
        (point != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    long long scale = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i) scale *= 10;
    const long long fractionMs = *fractionValue * *unitMs;
    if (fractionMs % scale != 0) return std::nullopt;
    const long long wholeMs = *wholeValue * *unitMs;
    if (wholeMs > kMostMs - fractionMs / scale) return std::nullopt;
    return milliseconds(wholeMs + fractionMs / scale);
}

std::string DurationText(milliseconds duration) {
    if (duration.count() == 0) return "0";
    for (const Unit& unit : kUnits) {
        if (duration.count() % unit.ms == 0) {
            return std::to_string(duration.count() / unit.ms) + std::string(unit.name);
        }
    }
    return std::to_string(duration.count()) + "ms";
}

}  // namespace vr52
