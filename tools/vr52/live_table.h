#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "poll_record.h"
#include "protocol/meter_reading.h"

namespace vr52 {

// What `vr52 poll` shows on a terminal, redrawn in place after every read. For one meter: per
// field the last text, the least and greatest value so far and a sparkline of the last readings
// (▁▂▃▄▅▆▇█) as wide as the terminal allows. For several meters of one bus: a row per meter,
// named by its address, with its last texts, its count of failed reads and how its last read
// ended.
class LiveTable {
  public:
    // Readings kept for a sparkline: as many as the widest terminal shows.
    static constexpr std::size_t kMaxTrendLength = 60;
    // Where the terminal does not tell its size.
    static constexpr std::size_t kDefaultWidth = 80;

    struct Layout {
        char decimalSeparator = '.';
        // Without it (a console that takes no such sequences, TERM=dumb) every Draw() is the
        // table again in plain lines, below the one before.
        bool moveCursor = true;
        std::size_t width = kDefaultWidth;  // the terminal's columns
        std::size_t height = 0;             // its rows; 0: unknown
        std::size_t meters = 1;             // the addresses the poll reads
    };

    explicit LiveTable(Layout layout) : layout_(layout) {}
    explicit LiveTable(char decimalSeparator, bool moveCursor = true)
        : LiveTable(Layout{decimalSeparator, moveCursor}) {}

    void Add(const PollRecord& record);
    // A terminal resized meanwhile: the next Draw() fits the new size.
    void Resize(std::size_t width, std::size_t height) {
        layout_.width = width;
        layout_.height = height;
    }

    // The whole table, each line ending in "\n" and no longer than the terminal is wide. From
    // the second call on it begins by moving the cursor up over the table drawn before, and
    // every line clears the old one first; a table taller than the terminal is drawn in plain
    // lines, since the cursor cannot go back over what scrolled away.
    std::string Draw();

  private:
    struct FieldState {
        std::optional<std::string> last;              // the window's text of the last read
        std::optional<MeterReading> least, greatest;  // readings holding the extremes
        std::deque<std::optional<double>> trend;      // nullopt: not read, or no number
    };
    struct MeterState {
        std::string address;
        std::array<FieldState, kReadingFields.size()> fields;
        std::string outcome;  // how its last read ended
        long long reads = 0;
        long long failed = 0;
    };

    MeterState& MeterOf(const std::string& address);
    std::vector<std::string> OneMeterLines() const;
    std::vector<std::string> SeveralMeterLines() const;

    Layout layout_;
    std::vector<MeterState> meters_;  // in the order first read
    std::string port_;
    std::string status_;
    long long reads_ = 0;
    long long failed_ = 0;
    std::size_t linesDrawn_ = 0;
};

// The sparkline of `values`: one bar per value scaled between the least and greatest number
// among them, a blank for nullopt; all equal numbers give middle bars.
std::string Sparkline(const std::deque<std::optional<double>>& values);

}  // namespace vr52
