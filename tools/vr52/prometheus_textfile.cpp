#include "prometheus_textfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace vr52 {
namespace {

// A label value: backslash, quote and line feed escaped as the text format asks.
std::string LabelValue(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            escaped += '\\';
            escaped += c;
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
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

void AddMetric(std::string& out, const std::string& name, const char* type, const char* help,
               const std::string& labels, const std::string* sample) {
    out += "# HELP " + name + ' ' + HelpText(help) + '\n';
    out += "# TYPE " + name + ' ' + type + '\n';
    if (sample != nullptr) out += name + labels + ' ' + *sample + '\n';
}

std::string SampleText(const PollNumberText& number) {
    if (number.isNumber) return number.text;
    if (number.text == "INF") return "+Inf";
    if (number.text == "-INF") return "-Inf";
    return "NaN";
}

std::string SecondsText(std::chrono::system_clock::time_point time) {
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(millis / 1000),
                  static_cast<long long>(millis % 1000));
    return text;
}

std::string SystemError(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

std::string PrometheusText(const PollRecord& record, long long errorsTotal) {
    const std::string labels =
        "{port=\"" + LabelValue(record.port) + "\",address=\"" + LabelValue(record.address) + "\"}";
    std::string out;
    // Hours and minutes of the counter as the one value in base units that Prometheus wants.
    const auto hours = NumberOf(record, PollNumber::TimeHours);
    const auto minutes = NumberOf(record, PollNumber::TimeMinutes);
    const std::string time = hours && minutes
                                 ? std::to_string(static_cast<long long>(*hours) * 3600 +
                                                  static_cast<long long>(*minutes) * 60)
                                 : "";
    AddMetric(out, "vr52_operating_time_seconds", "gauge",
              "Operating time counter: its hours (before the colon) and minutes (after it) in "
              "seconds.",
              labels, hours && minutes ? &time : nullptr);
    for (const PollNumberRow& number : kPollNumberRows) {
        if (number.metric == nullptr) continue;
        const auto text = NumberTextOf(record, number.number);
        const std::string sample = text ? SampleText(*text) : "";
        AddMetric(out, std::string("vr52_") + number.metric, "gauge", number.help, labels,
                  text ? &sample : nullptr);
    }
    const std::string success = record.end == LineReadEnd::ValuesRead ? "1" : "0";
    AddMetric(out, "vr52_read_success", "gauge",
              "1 when the last read gave all six values, 0 when it failed.", labels, &success);
    const std::string errors = std::to_string(errorsTotal);
    AddMetric(out, "vr52_read_errors_total", "counter",
              "Reads that did not give all six values since this poll started.", labels, &errors);
    const std::string seconds = SecondsText(record.timestamp);
    AddMetric(out, "vr52_last_read_timestamp_seconds", "gauge",
              "When the last read started, in seconds since the Unix epoch.", labels, &seconds);
    return out;
}

std::string ReplaceFileAtomically(const std::string& path, const std::string& text) {
    const std::filesystem::path target(path);
    // Not ending in .prom: the collector must never pick the half-written file up.
    std::filesystem::path temporary = target;
    temporary += ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return SystemError(path.c_str(), errno);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return SystemError(path.c_str(), error);
        }
        written += static_cast<std::size_t>(n);
    }
    // The data on disk before the name points at it: a crash leaves the old file, not an
    // empty new one.
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (synced != 0 || closed != 0) {
        const int error = synced != 0 ? synced : closed;
        ::unlink(temporary.c_str());
        return SystemError(path.c_str(), error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return SystemError(path.c_str(), error);
    }
    return {};
}

}  // namespace vr52
