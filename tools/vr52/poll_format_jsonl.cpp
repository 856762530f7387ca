#include "poll_jsonl.h"

#include "json_output.h"
#include "reading_output.h"

namespace vr52 {

std::string PollJsonLine(const PollRecord& record, bool texts) {
    Json line = Json::object();
    line["timestamp"] = IsoUtcText(record.timestamp);
    line["port"] = record.port;
    line["address"] = record.address;
    line["outcome"] = LineReadEndName(record.end);
    line["lateMs"] = record.late.count();
    Json values = Json::object();
    for (const PollNumberRow& number : kPollNumberRows) {
        const auto text = NumberTextOf(record, number.number);
        values[number.key] = text && text->isNumber ? JsonNumberText(text->text) : Json();
        if (text && !text->isNumber) values[std::string(number.key) + "Text"] = text->text;
    }
    line["values"] = std::move(values);
    // The rest as `vr52 read --json` writes it: acceptance, the texts if asked, the message.
    ReadingReport report = record.report;
    if (!texts) report.fields.clear();
    AppendMembers(line, ReportJson(report));
    return JsonLine(line);
}

}  // namespace vr52
