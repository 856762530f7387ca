#include "live_table.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "texts/field_texts.h"
#include "texts/texts.h"

namespace vr52 {
namespace {

constexpr std::array<const char*, 8> kBars = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
// Cursor up N lines: "\x1b[NA"; erase the line: "\x1b[2K".
constexpr char kEraseLine[] = "\r\x1b[2K";
constexpr std::size_t kCaptionWidth = 16;
constexpr std::size_t kValueWidth = 13;
// A line longer than the terminal wraps and the cursor no longer goes back to the table's top.
constexpr std::size_t kLineWidth = 79;

// Characters, not bytes: the captions are Cyrillic.
std::size_t DisplayWidth(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string Padded(std::string_view text, std::size_t width) {
    std::string padded(text);
    const std::size_t shown = DisplayWidth(text);
    if (shown < width) padded.append(width - shown, ' ');
    return padded;
}

std::string Cut(std::string_view text, std::size_t width) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters++ == width) return std::string(text.substr(0, i));
    }
    return std::string(text);
}

// One number per field that orders its readings: the time's hours before its minutes.
std::optional<double> OrderKey(const MeterReading& reading, ReadingField field) {
    double key = 0;
    switch (RowOf(field).form) {
        case TextForm::Time:
            key = reading.timeMajor * 256.0 + reading.timeMinor;
            break;
        case TextForm::Integer:
            key = reading.volume;
            break;
        case TextForm::Fixed:
        case TextForm::General:
            key = reading.*RowOf(field).number;
            break;
    }
    if (std::isnan(key)) return std::nullopt;
    return key;
}

}  // namespace

std::string Sparkline(const std::deque<std::optional<double>>& values) {
    std::optional<double> least, greatest;
    for (const auto& value : values) {
        if (!value || !std::isfinite(*value)) continue;
        least = least ? std::min(*least, *value) : *value;
        greatest = greatest ? std::max(*greatest, *value) : *value;
    }
    std::string line;
    for (const auto& value : values) {
        if (!value || std::isnan(*value)) {
            line += ' ';
        } else if (std::isinf(*value)) {
            line += *value > 0 ? kBars.back() : kBars.front();
        } else if (*greatest == *least) {
            line += kBars[kBars.size() / 2 - 1];
        } else {
            const double share = (*value - *least) / (*greatest - *least);
            const auto bar = static_cast<std::size_t>(std::lround(share * (kBars.size() - 1)));
            line += kBars[std::min(bar, kBars.size() - 1)];
        }
    }
    return line;
}

void LiveTable::Add(const PollRecord& record) {
    ++reads_;
    if (record.end != LineReadEnd::ValuesRead) ++failed_;
    header_ = "vr52 poll  " + record.port + "  address " + record.address + "  reads " +
              std::to_string(reads_) + ", failed " + std::to_string(failed_);
    status_ = IsoUtcText(record.timestamp) + "  " + LineReadEndName(record.end);
    if (!record.report.error.empty()) status_ += ": " + record.report.error;
    if (record.late.count() > 0)
        status_ += "  (" + std::to_string(record.late.count()) + " ms late)";

    for (std::size_t i = 0; i < kReadingFields.size(); ++i) {
        const ReadingField field = kReadingFields[i];
        FieldState& state = fields_[i];
        const bool decoded = i < record.report.fields.size();
        std::optional<double> key;
        if (decoded) {
            state.last = FieldText(record.report.reading, field, separator_);
            key = OrderKey(record.report.reading, field);
        } else {
            state.last.reset();
        }
        if (key) {
            if (!state.least || *key < *OrderKey(*state.least, field)) {
                state.least = record.report.reading;
            }
            if (!state.greatest || *key > *OrderKey(*state.greatest, field)) {
                state.greatest = record.report.reading;
            }
        }
        state.trend.push_back(key);
        if (state.trend.size() > kTrendLength) state.trend.pop_front();
    }
}

std::string LiveTable::Draw() {
    std::string out;
    if (moveCursor_ && linesDrawn_ > 0) out += "\x1b[" + std::to_string(linesDrawn_) + "A";
    std::size_t lines = 0;
    auto line = [&](const std::string& text) {
        if (moveCursor_) out += kEraseLine;
        out += Cut(text, kLineWidth);
        out += '\n';
        ++lines;
    };
    line(header_);
    line(Padded("", kCaptionWidth) + Padded("last", kValueWidth) + Padded("min", kValueWidth) +
         Padded("max", kValueWidth) + "trend");
    for (std::size_t i = 0; i < kReadingFields.size(); ++i) {
        const ReadingField field = kReadingFields[i];
        const FieldState& state = fields_[i];
        auto text = [&](const std::optional<MeterReading>& reading) {
            return reading ? FieldText(*reading, field, separator_) : std::string("-");
        };
        line(Padded(RowOf(field).caption, kCaptionWidth) +
             Padded(state.last.value_or("-"), kValueWidth) +
             Padded(text(state.least), kValueWidth) + Padded(text(state.greatest), kValueWidth) +
             Sparkline(state.trend));
    }
    line(status_);
    linesDrawn_ = lines;
    return out;
}

}  // namespace vr52
