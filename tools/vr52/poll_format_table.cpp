#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "live_table.h"
#include "poll_sink.h"
#include "standard_streams.h"

namespace vr52 {
namespace {

// A terminal that says it takes no cursor movement (TERM=dumb: an editor's shell buffer, a
// serial console) gets the table in plain lines.
bool DumbTerminal() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::string_view(term) == "dumb";
}

LiveTable::Layout LayoutFor(const PollSinkSettings& settings) {
    LiveTable::Layout layout;
    layout.decimalSeparator = settings.decimalSeparator;
    layout.moveCursor = !DumbTerminal() && EnableCursorMovement(settings.out);
    if (const std::optional<TerminalSize> size = TerminalSizeOf(settings.out)) {
        layout.width = size->columns;
        layout.height = size->rows;
    }
    layout.meters = settings.meters;
    return layout;
}

// The live table on a terminal, drawn again over itself after every read.
class TableSink final : public PollSink {
  public:
    explicit TableSink(const PollSinkSettings& settings)
        : out_(settings.out), table_(LayoutFor(settings)) {}
    std::string Write(const PollRecord& record) override {
        if (const std::optional<TerminalSize> size = TerminalSizeOf(out_)) {
            table_.Resize(size->columns, size->rows);
        }
        table_.Add(record);
        return WriteRecordText(out_, table_.Draw());
    }

  private:
    std::FILE* out_;
    LiveTable table_;
};

}  // namespace

std::unique_ptr<PollSink> MakeTableSink(const PollSinkSettings& settings) {
    return std::make_unique<TableSink>(settings);
}

}  // namespace vr52
