#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "poll_format_texts.h"
#include "poll_sink.h"
#include "reading_numbers.h"
#include "reading_output.h"
#include "record_files.h"
#include "texts/texts.h"

namespace vr52 {
namespace {

// A label value: backslash, quote and line feed escaped as the text format asks; a byte that
// is not part of well-formed UTF-8 (a device path is any bytes) as U+FFFD, the replacement
// character, since the format is UTF-8 and the collector drops a file that is not.
std::string LabelValue(const std::string& text) {
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '"') {
            escaped += '\\';
            escaped += c;
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (const std::size_t length = Utf8SequenceLength(text, i); length == 0) {
            escaped += "\xEF\xBF\xBD";
        } else {
            escaped.append(text, i, length);
            i += length - 1;
        }
    }
    return escaped;
}

// HELP text: backslash and line feed escaped.
std::string HelpText(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// One metric: its # HELP and # TYPE lines once, then a sample for each meter that has one, as
// the text format wants every sample of a metric together.
void AddMetric(std::string& out, const std::string& name, const char* type, const char* help,
               std::span<const PrometheusMeter> meters,
               const std::function<std::optional<std::string>(const PrometheusMeter&)>& sample) {
    out += "# HELP " + name + ' ' + HelpText(help) + '\n';
    out += "# TYPE " + name + ' ' + type + '\n';
    for (const PrometheusMeter& meter : meters) {
        const std::optional<std::string> value = sample(meter);
        if (!value) continue;
        out += name + "{port=\"" + LabelValue(meter.last.port) + "\",address=\"" +
               LabelValue(meter.last.address) + "\"} " + *value + '\n';
    }
}

std::string SampleText(const NumberText& number) {
    if (number.isNumber) return number.text;
    if (number.text == "INF") return "+Inf";
    if (number.text == "-INF") return "-Inf";
    return "NaN";
}

// A number's gauge value, nullopt when the read did not give it.
std::optional<std::string> GaugeSample(const PollRecord& record, const NumberRow& number) {
    const auto text = NumberTextOf(record.report, number);
    return text ? std::optional(SampleText(*text)) : std::nullopt;
}

std::string SecondsText(std::chrono::system_clock::time_point time) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(millis / 1000),
                  static_cast<long long>(millis % 1000));
    return text;
}

// Every meter's last read in place of the file after every read, each with the count of its
// failed reads so far, the meters in the order they were first read.
class PrometheusSink final : public PollSink {
  public:
    explicit PrometheusSink(const PollSinkSettings& settings) : file_(settings.output) {}
    OutputProblem Open() override { return file_.Open(); }
    std::string Write(const PollRecord& record) override {
        auto meter = std::find_if(meters_.begin(), meters_.end(), [&](const PrometheusMeter& m) {
            return m.last.address == record.address;
        });
        if (meter == meters_.end()) meter = meters_.insert(meters_.end(), {record, 0});
        meter->last = record;
        if (record.end != LineReadEnd::ValuesRead) ++meter->errorsTotal;
        return file_.Replace(PrometheusText(meters_));
    }

  private:
    ReplacedFile file_;
    std::vector<PrometheusMeter> meters_;
};

}  // namespace

std::string PrometheusText(std::span<const PrometheusMeter> meters) {
    std::string out;
    for (const NumberRow& number : kNumberRows) {
        AddMetric(out, std::string("vr52_") + number.metric, "gauge", number.metricHelp, meters,
                  [&](const PrometheusMeter& meter) { return GaugeSample(meter.last, number); });
    }
    AddMetric(out, "vr52_read_success", "gauge",
              "1 when the last read gave all six values, 0 when it failed.", meters,
              [](const PrometheusMeter& meter) -> std::optional<std::string> {
                  return meter.last.end == LineReadEnd::ValuesRead ? "1" : "0";
              });
    AddMetric(out, "vr52_read_errors_total", "counter",
              "Reads that did not give all six values since this poll started.", meters,
              [](const PrometheusMeter& meter) -> std::optional<std::string> {
                  return std::to_string(meter.errorsTotal);
              });
    AddMetric(out, "vr52_last_read_timestamp_seconds", "gauge",
              "When the last read started, in seconds since the Unix epoch.", meters,
              [](const PrometheusMeter& meter) -> std::optional<std::string> {
                  return SecondsText(meter.last.timestamp);
              });
    return out;
}

std::unique_ptr<PollSink> MakePrometheusSink(const PollSinkSettings& settings) {
    return std::make_unique<PrometheusSink>(settings);
}

}  // namespace vr52
