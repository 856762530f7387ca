#include <memory>

#include "live_table.h"
#include "poll_sink.h"
#include "standard_streams.h"

namespace vr52 {
namespace {

// The live table on a terminal, drawn again over itself after every read.
class TableSink final : public PollSink {
  public:
    explicit TableSink(const PollSinkSettings& settings)
        : out_(settings.out),
          table_(settings.decimalSeparator, EnableCursorMovement(settings.out)) {}
    std::string Write(const PollRecord& record) override {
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
