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

std::string PollJsonLine(const PollRecord& record, bool texts) {
    Json line = Json::object();
    line["timestamp"] = IsoUtcText(record.timestamp);
    line["port"] = record.port;
    line["address"] = record.address;
    line["outcome"] = LineReadEndName(record.end);
    line["lateMs"] = record.late.count();
    line["values"] = ValuesJson(record.report);
    // The rest as `vr52 read --json` writes it: acceptance, the texts if asked, the message.
    AppendMembers(line, ReportJson(record.report, {.texts = texts, .values = false}));
    return JsonLine(line);
}

}  // namespace vr52
