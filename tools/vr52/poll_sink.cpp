#include "poll_sink.h"

#include <array>
#include <cstring>

#include "record_files.h"

namespace vr52 {

// Each defined in its poll_format_NAME.cpp.
std::unique_ptr<PollSink> MakeCsvSink(const PollSinkSettings& settings);
std::unique_ptr<PollSink> MakeJsonlSink(const PollSinkSettings& settings);
std::unique_ptr<PollSink> MakePrometheusSink(const PollSinkSettings& settings);
std::unique_ptr<PollSink> MakeTableSink(const PollSinkSettings& settings);
RecordFileStart CsvFileStart(bool texts);
RecordFileStart JsonlFileStart(bool texts);

namespace {

// In the order --format's usage and message name them.
constexpr std::array<PollFormat, 4> kPollFormats = {{
    {"csv", true, PollDefault::Elsewhere, MakeCsvSink, false, CsvFileStart},
    {"jsonl", true, PollDefault::Never, MakeJsonlSink, false, JsonlFileStart},
    {"prometheus", true, PollDefault::Never, MakePrometheusSink, true, nullptr},
    {"table", false, PollDefault::OnTerminal, MakeTableSink, false, nullptr},
}};

}  // namespace

std::string WriteRecordText(std::FILE* out, std::string_view text) {
    const int error = AppendRecord(out, text);
    return error != 0 ? std::strerror(error) : "";
}

const char kPollFormatUsage[] =
    "  --format F      csv (RFC 4180, a header row), jsonl (one JSON object per line) or\n"
    "                  prometheus (a textfile for node_exporter, replaced whole after every\n"
    "                  read; needs --output). Default: a live table on a terminal, else csv\n";

std::span<const PollFormat> PollFormats() {
    return kPollFormats;
}

const PollFormat* PollFormatNamed(std::string_view name) {
    for (const PollFormat& format : kPollFormats) {
        if (format.byName && format.name == name) return &format;
    }
    return nullptr;
}

const PollFormat& DefaultPollFormat(bool onTerminal) {
    for (const PollFormat& format : kPollFormats) {
        if (format.byDefault == (onTerminal ? PollDefault::OnTerminal : PollDefault::Elsewhere)) {
            return format;
        }
    }
    return kPollFormats.front();
}

std::string PollFormatNames(std::string_view between, std::string_view beforeLast) {
    std::string names;
    std::size_t left = 0;
    for (const PollFormat& format : kPollFormats) left += format.byName ? 1 : 0;
    for (const PollFormat& format : kPollFormats) {
        if (!format.byName) continue;
        names += format.name;
        --left;
        if (left > 1) names += between;
        if (left == 1) names += beforeLast;
    }
    return names;
}

}  // namespace vr52
