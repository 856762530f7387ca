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
// Erase from the cursor to the end of the screen.
constexpr char kEraseBelow[] = "\x1b[J";
constexpr std::size_t kCaptionWidth = 16;
constexpr std::size_t kValueWidth = 13;
constexpr std::size_t kMinTrendLength = 8;
// Several meters: the longest texts are 11 characters ("-2147483648", "1234568.000").
constexpr std::size_t kAddressWidth = 9;
constexpr std::size_t kColumnWidth = 12;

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

LiveTable::MeterState& LiveTable::MeterOf(const std::string& address) {
    for (MeterState& meter : meters_) {
        if (meter.address == address) return meter;
    }
    meters_.push_back({});
    meters_.back().address = address;
    return meters_.back();
}

void LiveTable::Add(const PollRecord& record) {
    MeterState& meter = MeterOf(record.address);
    const bool good = record.end == LineReadEnd::ValuesRead;
    ++reads_;
    ++meter.reads;
    if (!good) {
        ++failed_;
        ++meter.failed;
    }
    port_ = record.port;
    meter.outcome = LineReadEndName(record.end);
    status_ = IsoUtcText(record.timestamp) + "  ";
    if (layout_.meters > 1) status_ += "address " + record.address + ": ";
    status_ += LineReadEndName(record.end);
    if (!record.report.error.empty()) status_ += ": " + record.report.error;
    if (record.late.count() > 0)
        status_ += "  (" + std::to_string(record.late.count()) + " ms late)";

    const MeterReading& reading = record.report.reading;
    for (std::size_t i = 0; i < kReadingFields.size(); ++i) {
        const ReadingField field = kReadingFields[i];
        FieldState& state = meter.fields[i];
        std::optional<double> key;
        if (i < record.report.fields.size()) {
            state.last = FieldText(reading, field, layout_.decimalSeparator);
            key = OrderKey(reading, field);
        } else {
            state.last.reset();
        }
        if (key) {
            if (!state.least || *key < *OrderKey(*state.least, field)) state.least = reading;
            if (!state.greatest || *key > *OrderKey(*state.greatest, field)) {
                state.greatest = reading;
            }
        }
        state.trend.push_back(key);
        if (state.trend.size() > kMaxTrendLength) state.trend.pop_front();
    }
}

std::vector<std::string> LiveTable::OneMeterLines() const {
    const MeterState& meter = meters_.front();
    std::vector<std::string> lines;
    lines.push_back("vr52 poll  " + port_ + "  address " + meter.address + "  reads " +
                    std::to_string(reads_) + ", failed " + std::to_string(failed_));
    lines.push_back(Padded("", kCaptionWidth) + Padded("last", kValueWidth) +
                    Padded("min", kValueWidth) + Padded("max", kValueWidth) + "trend");
    // The trend takes what the terminal leaves of a line; a narrow one still shows a few.
    const std::size_t fixed = kCaptionWidth + 3 * kValueWidth + 1;
    const std::size_t trendLength = std::clamp<std::size_t>(
        layout_.width > fixed ? layout_.width - fixed : 0, kMinTrendLength, kMaxTrendLength);
    for (std::size_t i = 0; i < kReadingFields.size(); ++i) {
        const ReadingField field = kReadingFields[i];
        const FieldState& state = meter.fields[i];
        auto text = [&](const std::optional<MeterReading>& reading) {
            return reading ? FieldText(*reading, field, layout_.decimalSeparator)
                           : std::string("-");
        };
        const std::size_t shown = std::min(trendLength, state.trend.size());
        const std::deque<std::optional<double>> trend(state.trend.end() - static_cast<long>(shown),
                                                      state.trend.end());
        lines.push_back(Padded(RowOf(field).caption, kCaptionWidth) +
                        Padded(state.last.value_or("-"), kValueWidth) +
                        Padded(text(state.least), kValueWidth) +
                        Padded(text(state.greatest), kValueWidth) + Sparkline(trend));
    }
    lines.push_back(status_);
    return lines;
}

std::vector<std::string> LiveTable::SeveralMeterLines() const {
    std::vector<std::string> lines;
    // Every address the poll reads, also those whose first read is still to come: this view is
    // for two or more, so "meters" is always the plural it needs.
    const std::size_t meters = std::max(layout_.meters, meters_.size());
    lines.push_back("vr52 poll  " + port_ + "  " + std::to_string(meters) + " meters  reads " +
                    std::to_string(reads_) + ", failed " + std::to_string(failed_));
    std::string header = Padded("address", kAddressWidth);
    for (const FieldRow& row : kFieldRows) {
        header += Padded(Cut(row.caption, kColumnWidth - 1), kColumnWidth);
    }
    lines.push_back(header + "last read");
    for (const MeterState& meter : meters_) {
        std::string line = Padded(meter.address, kAddressWidth);
        for (const FieldState& state : meter.fields) {
            line += Padded(state.last.value_or("-"), kColumnWidth);
        }
        line += meter.outcome;
        if (meter.failed > 0) {
            line += " (failed " + std::to_string(meter.failed) + " of " +
                    std::to_string(meter.reads) + ")";
        }
        lines.push_back(line);
    }
    lines.push_back(status_);
    return lines;
}

std::string LiveTable::Draw() {
    const std::vector<std::string> lines =
        layout_.meters > 1 || meters_.size() > 1 ? SeveralMeterLines() : OneMeterLines();
    const bool fits = layout_.height == 0 || lines.size() < layout_.height;
    const bool moveCursor = layout_.moveCursor && fits;
    std::string out;
    if (moveCursor && linesDrawn_ > 0) out += "\x1b[" + std::to_string(linesDrawn_) + "A";
    // A line as wide as the terminal would wrap on some terminals, and the cursor would no
    // longer go back to the table's top.
    const std::size_t width = layout_.width > 1 ? layout_.width - 1 : layout_.width;
    for (const std::string& line : lines) {
        if (moveCursor) out += kEraseLine;
        out += Cut(line, width);
        out += '\n';
    }
    // A table drawn shorter than the one before leaves no old lines below it.
    if (moveCursor && linesDrawn_ > lines.size()) out += kEraseBelow;
    linesDrawn_ = moveCursor ? lines.size() : 0;
    return out;
}

}  // namespace vr52
