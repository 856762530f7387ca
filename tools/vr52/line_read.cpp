#include "line_read.h"

#include <algorithm>
#include <span>

#include "port/port_assignment.h"
#include "port/regional_settings.h"
#include "port/stop_signals.h"
#include "protocol/hex_text.h"
#include "reader/read_meter.h"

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

// `--verbose`: the bytes and the phase durations of every read, one line each.
class ReadTrace final : public ReadObserver {
  public:
    ReadTrace(std::FILE* trace, const std::string& prefix) : trace_(trace), prefix_(prefix) {}

    void Sent(std::span<const std::uint8_t> request) override { Bytes("sent", request); }
    void Echoed(std::span<const std::uint8_t> echo) override { Bytes("echo skipped,", echo); }
    void Received(std::span<const std::uint8_t> reply) override { Bytes("received", reply); }
    void Phase(ReadPhase phase, std::chrono::microseconds duration) override {
        std::fprintf(trace_, "%s%s took %.3f ms\n", prefix_.c_str(), PhaseName(phase),
                     static_cast<double>(duration.count()) / 1000.0);
    }

  private:
    void Bytes(const char* what, std::span<const std::uint8_t> bytes) {
        std::fprintf(trace_, "%s%s %zu bytes: %s\n", prefix_.c_str(), what, bytes.size(),
                     HexText(bytes).c_str());
    }

    std::FILE* trace_;
    const std::string& prefix_;
};

// What one read came to, as the command line tells it.
LineRead LineReadOf(const ReadOutcome& outcome) {
    LineRead read;
    ReadingReport& report = read.report;
    for (std::size_t i = 0; i < outcome.decoded; ++i) {
        const ReadingField field = kReadingFields[i];
        report.fields.emplace_back(field, outcome.texts[static_cast<std::size_t>(field)]);
    }
    report.reading = outcome.reading;
    read.echoSuspected =
        outcome.result != ReadResult::ValuesShown && !outcome.request.empty() &&
        outcome.reply.size() >= outcome.request.size() &&
        std::equal(outcome.request.begin(), outcome.request.end(), outcome.reply.begin());
    switch (outcome.result) {
        case ReadResult::ValuesShown:
            read.end = LineReadEnd::ValuesRead;
            report.accepted = true;
            break;
        case ReadResult::ReplyRejected:
            read.end = LineReadEnd::ReplyRejected;
            report.accepted = false;
            report.error = outcome.message;
            break;
        case ReadResult::NoReply:
        case ReadResult::PortInUse:
            read.end = LineReadEnd::NoReply;
            report.accepted = false;
            // Only a reply that came whole is checked.
            report.hasAcceptance = false;
            report.error = outcome.message;
            break;
        case ReadResult::PortFailed:
            report.hasAcceptance = false;
            report.error = outcome.detail;
            if (outcome.portError == ComPortErrorKind::Interrupted) {
                read.end = LineReadEnd::Interrupted;
            } else if (outcome.portError && IsOpeningError(*outcome.portError)) {
                read.end = LineReadEnd::CannotOpen;
            } else {
                read.end = LineReadEnd::LineLost;
            }
            break;
        case ReadResult::InvalidValue:
            // Only an accepted reply is decoded.
            read.end = LineReadEnd::InvalidValue;
            report.accepted = true;
            report.error = outcome.message;
            break;
        case ReadResult::InvalidAddress:
        case ReadResult::OtherError:
            // The commands refuse an address that is no integer before they read; should
            // anything else come, the line did not give a reading.
            read.end = LineReadEnd::LineLost;
            report.hasAcceptance = false;
            report.error = outcome.message;
            break;
    }
    return read;
}

// The error is the news; one from closing after it would only hide it.
void CloseQuietly(ComPort& port) {
    try {
        port.SetOpen(false);
    } catch (const std::exception&) {
    }
}

}  // namespace

LineReader::LineReader(const LineTarget& target, const LineReadSettings& settings, std::FILE* trace,
                       std::string tracePrefix)
    : target_(target),
      settings_(settings),
      trace_(trace),
      tracePrefix_(std::move(tracePrefix)),
      namer_(target.device ? DeviceNamer([device = *target.device](int) { return device; })
                           : DeviceNamer(AssignedPortDevice)),
      opened_(std::make_shared<std::string>()),
      port_(MakeSystemPort(
          [namer = namer_, opened = opened_](int number) {
              *opened = namer(number);
              return *opened;
          },
          [this](int number) { return Rs485Of(number); })) {}

std::optional<Rs485Settings> LineReader::Rs485Of(int number) const {
    // A device given has no assignment to ask.
    if (settings_.rs485 || (!target_.device && AssignedPortRs485(number))) {
        return settings_.rs485Delays;
    }
    return std::nullopt;
}

LineReader::~LineReader() {
    Close();
}

void LineReader::Close() {
    if (!port_.Open()) return;
    ReadTrace trace(trace_, tracePrefix_);
    const auto start = std::chrono::steady_clock::now();
    CloseQuietly(port_);
    if (trace_ != nullptr) {
        trace.Phase(ReadPhase::Close, std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - start));
    }
}

std::optional<ReadOutcome> LineReader::Hold(ReadObserver* observer) {
    if (port_.Open()) {
        // A fixed device stays what it is; an assignment may have been changed meanwhile.
        if (target_.device ||
            (namer_(target_.port) == held_ && Rs485Of(target_.port) == heldRs485_)) {
            return std::nullopt;
        }
        Close();
    }
    opened_->clear();
    used_ = false;
    if (std::optional<ReadOutcome> failed = OpenForReads(port_, target_.port, observer)) {
        return failed;
    }
    held_ = *opened_;
    heldRs485_ = Rs485Of(target_.port);
    // The port's assignment may say that its adapter echoes; a device given names none.
    echoes_ = settings_.echo || (!target_.device && AssignedPortEchoes(target_.port));
    return std::nullopt;
}

std::optional<ReadOutcome> LineReader::Ready(ReadObserver* observer) {
    if (std::optional<ReadOutcome> failed = Hold(observer)) return failed;
    if (!used_) return std::nullopt;
    // A late answer to a read before would be taken for this one's.
    try {
        port_.DiscardInput();
        return std::nullopt;
    } catch (const EComPortError& error) {
        Close();
        // A stop is no line fault: nothing more is opened.
        if (error.Kind() == ComPortErrorKind::Interrupted) {
            return FailedOutcome(std::current_exception());
        }
    }
    // The line failed between the reads: a new opening, as after any line fault.
    return Hold(observer);
}

LineRead LineReader::Read(const std::string& addressText) {
    LineRead read;
    ReadTrace trace(trace_, tracePrefix_);
    ReadObserver* observer = trace_ != nullptr ? &trace : nullptr;
    for (int attempt = 0; attempt <= settings_.retries; ++attempt) {
        ReadOutcome outcome;
        if (std::optional<ReadOutcome> failed = Ready(observer)) {
            outcome = std::move(*failed);
        } else {
            used_ = true;
            const ReadSettings settings{settings_.timeout, CurrentDecimalSeparator(), echoes_};
            outcome = ReadOnOpenPort(port_, addressText, settings, observer);
            // A failed line (a hang-up, an adapter pulled out, a stop) is opened anew.
            if (outcome.result == ReadResult::PortFailed) Close();
        }
        read = LineReadOf(outcome);
        read.attempts = attempt + 1;
        read.port = opened_->empty() ? PortLabel() : LabelOf(*opened_);
        // Only a line that answered wrongly or not at all may do better on another try.
        if (read.end != LineReadEnd::NoReply && read.end != LineReadEnd::ReplyRejected) break;
        if (StopSignal() != 0) break;
    }
    return read;
}

std::string LineReader::PortLabel() const {
    if (port_.Open()) return LabelOf(held_);
    return LabelOf(target_.device ? *target_.device : namer_(target_.port));
}

std::string LineReader::LabelOf(const std::string& device) const {
    if (target_.device) return *target_.device;
    // A spoilt entry names no device: what is wrong with it stands in its place.
    const std::string shown =
        device.empty() ? UnusableEntryDescription(AssignedPort(target_.port)) : device;
    return "COM-" + std::to_string(target_.port) + " (" + shown + ')';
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
