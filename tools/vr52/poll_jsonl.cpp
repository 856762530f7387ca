#include "poll_jsonl.h"

#include <utility>

#include "reading_output.h"

namespace vr52 {

std::string PollJsonLine(const PollRecord& record, bool texts) {
    std::string line = "{\"timestamp\":";
    AppendJsonString(line, IsoUtcText(record.timestamp));
    line += ",\"port\":";
    AppendJsonString(line, record.port);
    line += ",\"address\":";
    AppendJsonString(line, record.address);
    line += ",\"outcome\":";
    AppendJsonString(line, LineReadEndName(record.end));
    line += ",\"lateMs\":";
    line += std::to_string(record.late.count());
    line += ",\"values\":{";
    bool first = true;
    for (const PollNumberRow& number : kPollNumberRows) {
        if (!first) line += ',';
        first = false;
        line += '"';
        line += number.key;
        line += "\":";
        const auto text = NumberTextOf(record, number.number);
        line += text && text->isNumber ? text->text : "null";
        if (text && !text->isNumber) {
            line += ",\"";
            line += number.key;
            line += "Text\":";
            AppendJsonString(line, text->text);
        }
    }
    line += '}';
    // The rest as `vr52 read --json` writes it: acceptance, the texts if asked, the message.
    ReadingReport report = record.report;
    if (!texts) report.fields.clear();
    std::string rest;
    AppendJson(rest, report);
    // "{...}\n" without its braces; "{}\n" adds nothing.
    if (rest.size() > 3) {
        line += ',';
        line.append(rest, 1, rest.size() - 3);
    }
    line += "}\n";
    return line;
}

}  // namespace vr52
