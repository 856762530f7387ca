#include <memory>
#include <utility>

#include "poll_format_texts.h"
#include "poll_sink.h"
#include "reading_numbers.h"
#include "texts/texts.h"

namespace vr52 {
namespace {

constexpr char kLineEnd[] = "\r\n";

// A row being built: "," before every field but the first, whatever the first holds.
class Row {
  public:
    void Add(std::string_view text) {
        if (fields_ > 0) text_ += ',';
        text_ += CsvField(text);
        ++fields_;
    }
    std::string End() && { return std::move(text_) + kLineEnd; }

  private:
    std::string text_;
    int fields_ = 0;
};

class CsvSink final : public PollSink {
  public:
    explicit CsvSink(const PollSinkSettings& settings)
        : out_(settings.out), texts_(settings.texts), continues_(settings.holdsRecords) {}
    // A file that holds records already began with this header (OpenRecordFile checked it).
    std::string Begin() override {
        return continues_ ? std::string() : WriteRecordText(out_, PollCsvHeader(texts_));
    }
    std::string Write(const PollRecord& record) override {
        return WriteRecordText(out_, PollCsvRow(record, texts_));
    }

  private:
    std::FILE* out_;
    bool texts_;
    bool continues_;
};

}  // namespace

std::unique_ptr<PollSink> MakeCsvSink(const PollSinkSettings& settings) {
    return std::make_unique<CsvSink>(settings);
}

// Its header, the same columns or none: records of other columns under it would be misread.
RecordFileStart CsvFileStart(bool texts) {
    return {.text = PollCsvHeader(texts), .isHeader = true, .lineEnd = kLineEnd};
}

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string PollCsvHeader(bool texts) {
    Row row;
    for (const char* name : {"timestamp", "port", "address", "outcome", "lateMs"}) {
        row.Add(name);
    }
    for (const NumberRow& number : kNumberRows) row.Add(number.key);
    if (texts) {
        for (const FieldRow& field : kFieldRows) row.Add(std::string(field.jsonKey) + "Text");
    }
    row.Add("error");
    return std::move(row).End();
}

std::string PollCsvRow(const PollRecord& record, bool texts) {
    Row row;
    row.Add(IsoUtcText(record.timestamp));
    row.Add(record.port);
    row.Add(record.address);
    row.Add(LineReadEndName(record.end));
    row.Add(std::to_string(record.late.count()));
    for (const NumberRow& number : kNumberRows) {
        const auto text = NumberTextOf(record.report, number);
        row.Add(text ? text->text : "");
    }
    if (texts) {
        for (const FieldRow& field : kFieldRows) {
            row.Add(FieldTextOf(record, field.field).value_or(""));
        }
    }
    row.Add(record.report.error);
    return std::move(row).End();
}

}  // namespace vr52
