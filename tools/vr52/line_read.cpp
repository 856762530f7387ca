#include "line_read.h"

#include <algorithm>
#include <span>

#include "protocol/errors.h"
#include "protocol/hex_text.h"
#include "reader/port_assignment.h"
#include "reader/read_command.h"
#include "reader/read_window.h"
#include "reader/stop_signals.h"

namespace vr52 {
namespace {

const char* PhaseName(ReadPhase phase) {
    switch (phase) {
        case ReadPhase::Open:
            return "open";
        case ReadPhase::Send:
            return "send";
        case ReadPhase::Pause:
            return "pause";
        case ReadPhase::Receive:
            return "receive";
        case ReadPhase::Close:
            return "close";
    }
    return "";
}

// The window of the command line: the address in, the fields and the reply into the record.
class CliReadWindow final : public ReadWindow {
  public:
    CliReadWindow(ComPort& port, int portNumber, std::string address,
                  std::chrono::milliseconds timeout, std::FILE* trace, const std::string& prefix)
        : port_(port),
          portNumber_(portNumber),
          address_(std::move(address)),
          timeout_(timeout),
          trace_(trace),
          prefix_(prefix) {}

    int PortNumber() const override { return portNumber_; }
    std::string AddressText() const override { return address_; }
    void SetFieldText(ReadingField field, const std::string& text) override {
        report.fields.emplace_back(field, text);
    }
    // The command line tells the outcome from btReadClick's result, once the port is closed.
    void ShowOutcome(const ReadOutcome&) override {}
    ComPort& Port() override { return port_; }
    std::chrono::milliseconds ReplyTimeout() const override { return timeout_; }

    void TraceBytes(bool sent, std::span<const std::uint8_t> bytes) override {
        // A whole reply is kept for the exact values of the fields that get shown.
        if (!sent && bytes.size() == std::tuple_size_v<ReadReply>) {
            ReadReply whole{};
            std::copy(bytes.begin(), bytes.end(), whole.begin());
            reply = whole;
        }
        if (trace_ == nullptr) return;
        std::fprintf(trace_, "%s%s %zu bytes: %s\n", prefix_.c_str(), sent ? "sent" : "received",
                     bytes.size(), HexText(bytes).c_str());
    }
    void TracePhase(ReadPhase phase, std::chrono::microseconds duration) override {
        if (trace_ == nullptr) return;
        std::fprintf(trace_, "%s%s took %.3f ms\n", prefix_.c_str(), PhaseName(phase),
                     static_cast<double>(duration.count()) / 1000.0);
    }

    ReadingReport report;
    std::optional<ReadReply> reply;

  private:
    ComPort& port_;
    int portNumber_;
    std::string address_;
    std::chrono::milliseconds timeout_;
    std::FILE* trace_;
    const std::string& prefix_;
};

// One read, without retries.
LineRead ReadOnce(ComPort& port, int portNumber, const std::string& address,
                  std::chrono::milliseconds timeout, std::FILE* trace, const std::string& prefix) {
    CliReadWindow window(port, portNumber, address, timeout, trace, prefix);
    LineRead read;
    ReadingReport& report = window.report;
    try {
        const ReadOutcome outcome = btReadClick(window);
        switch (outcome.result) {
            case ReadResult::ValuesShown:
                read.end = LineReadEnd::ValuesRead;
                report.accepted = true;
                read.reply = window.reply;
                break;
            case ReadResult::ReplyRejected:
                read.end = LineReadEnd::ReplyRejected;
                report.accepted = false;
                report.error = ReadOutcomeMessage(outcome);
                break;
            case ReadResult::NoReply:
            case ReadResult::PortInUse:
                read.end = LineReadEnd::NoReply;
                report.accepted = false;
                // Only a reply that came whole is checked.
                report.hasAcceptance = false;
                report.error = ReadOutcomeMessage(outcome);
                break;
        }
    } catch (const EComPortError& error) {
        report.hasAcceptance = false;
        report.error = error.Detail();
        if (error.Kind() == ComPortErrorKind::Interrupted) {
            read.end = LineReadEnd::Interrupted;
        } else if (IsOpeningError(error.Kind())) {
            read.end = LineReadEnd::CannotOpen;
        } else {
            read.end = LineReadEnd::LineLost;
        }
    } catch (const EInvalidOp& error) {
        // Only an accepted reply is decoded.
        read.end = LineReadEnd::InvalidValue;
        report.accepted = true;
        report.error = error.Message();
        read.reply = window.reply;
    } catch (const std::exception& error) {
        // Nothing else is raised on the way; should it be, the line did not give a reading.
        read.end = LineReadEnd::LineLost;
        report.hasAcceptance = false;
        report.error = error.what();
    }
    read.report = std::move(report);
    return read;
}

}  // namespace

LineReader::LineReader(const LineTarget& target, const LineReadSettings& settings, std::FILE* trace,
                       std::string tracePrefix)
    : target_(target),
      settings_(settings),
      trace_(trace),
      tracePrefix_(std::move(tracePrefix)),
      port_(target.device
                ? ApdComPort::DeviceNamer([device = *target.device](int) { return device; })
                : ApdComPort::DeviceNamer(AssignedPortDevice)) {}

LineRead LineReader::Read(const std::string& addressText) {
    LineRead read;
    for (int attempt = 0; attempt <= settings_.retries; ++attempt) {
        read = ReadOnce(port_, target_.port, addressText, settings_.timeout, trace_, tracePrefix_);
        read.attempts = attempt + 1;
        // Only a line that answered wrongly or not at all may do better on another try.
        if (read.end != LineReadEnd::NoReply && read.end != LineReadEnd::ReplyRejected) break;
        if (StopSignal() != 0) break;
    }
    return read;
}

std::string LineReader::PortLabel() const {
    if (target_.device) return *target_.device;
    std::string label = "COM-";
    label += std::to_string(target_.port);
    label += " (";
    label += port_.DeviceName();
    label += ')';
    return label;
}

const char* LineReadEndName(LineReadEnd end) {
    switch (end) {
        case LineReadEnd::ValuesRead:
            return "values read";
        case LineReadEnd::NoReply:
            return "no reply";
        case LineReadEnd::ReplyRejected:
            return "reply rejected";
        case LineReadEnd::LineLost:
            return "line lost";
        case LineReadEnd::CannotOpen:
            return "cannot open";
        case LineReadEnd::InvalidValue:
            return "invalid value";
        case LineReadEnd::Interrupted:
            return "interrupted";
    }
    return "";
}

}  // namespace vr52
