#include <memory>

#include "json_output.h"
#include "poll_format_texts.h"
#include "poll_sink.h"
#include "reading_numbers.h"
#include "reading_output.h"

namespace vr52 {
namespace {

class JsonlSink final : public PollSink {
  public:
    explicit JsonlSink(const PollSinkSettings& settings)
        : out_(settings.out), texts_(settings.texts) {}
    std::string Write(const PollRecord& record) override {
        return WriteRecordText(out_, PollJsonLine(record, texts_));
    }

  private:
    std::FILE* out_;
    bool texts_;
};

}  // namespace

std::unique_ptr<PollSink> MakeJsonlSink(const PollSinkSettings& settings) {
    return std::make_unique<JsonlSink>(settings);
}

// Every record begins with its timestamp (RecordJsonStart): a file that does not is another
// program's.
RecordFileStart JsonlFileStart(bool) {
    return {.text = "{\"timestamp\":", .isHeader = false, .lineEnd = "\n"};
}

Json RecordJsonStart(const PollRecord& record) {
    Json start = Json::object();
    start["timestamp"] = IsoUtcText(record.timestamp);
    start["port"] = record.port;
    start["address"] = record.address;
    start["outcome"] = LineReadEndName(record.end);
    return start;
}

std::string PollJsonLine(const PollRecord& record, bool texts) {
    Json line = RecordJsonStart(record);
    line["lateMs"] = record.late.count();
    line["values"] = ValuesJson(record.report);
    // The rest as `vr52 read --json` writes it: acceptance, the texts if asked, the message.
    AppendMembers(line, ReportJson(record.report, {.texts = texts, .values = false}));
    return JsonLine(line);
}

}  // namespace vr52
