#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "poll_record.h"
#include "protocol/meter_reading.h"

namespace vr52 {

// What `vr52 poll` shows on a terminal: per field the last text, the least and greatest value
// so far and a sparkline of the last readings (▁▂▃▄▅▆▇█), redrawn in place.
class LiveTable {
  public:
    // Readings kept for the sparkline.
    static constexpr std::size_t kTrendLength = 20;

    // Without `moveCursor` (a console that takes no such sequences) every Draw() is the table
    // again in plain lines, below the one before.
    explicit LiveTable(char decimalSeparator, bool moveCursor = true)
        : separator_(decimalSeparator), moveCursor_(moveCursor) {}

    void Add(const PollRecord& record);

    // The whole table, each line ending in "\n". From the second call on it begins by moving
    // the cursor up over the table drawn before, and every line clears the old one first.
    std::string Draw();

  private:
    struct FieldState {
        std::optional<std::string> last;              // the window's text of the last read
        std::optional<MeterReading> least, greatest;  // readings holding the extremes
        std::deque<std::optional<double>> trend;      // nullopt: not read, or no number
    };

    char separator_;
    bool moveCursor_;
    std::array<FieldState, kReadingFields.size()> fields_;
    std::string header_;
    std::string status_;
    long long reads_ = 0;
    long long failed_ = 0;
    std::size_t linesDrawn_ = 0;
};

// The sparkline of `values`: one bar per value scaled between the least and greatest number
// among them, a blank for nullopt; all equal numbers give middle bars.
std::string Sparkline(const std::deque<std::optional<double>>& values);

}  // namespace vr52
