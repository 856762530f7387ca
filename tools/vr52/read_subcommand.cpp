#include "read_subcommand.h"

#include <QCoreApplication>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/address_text.h"
#include "protocol/errors.h"
#include "protocol/hex_text.h"
#include "reader/port_names.h"
#include "reader/read_command.h"
#include "reader/read_window.h"
#include "reader/serial_port.h"
#include "reader/stop_signals.h"
#include "reading_output.h"
#include "standard_streams.h"

namespace vr52 {
namespace {

constexpr char kUsage[] =
    "usage: vr52 read [--port N | --device PATH] --address TEXT [--json] [--verbose]\n"
    "Reads the six values of one device, as the window's read button does.\n"
    "  --port N        port 1 to 4 (default 1): VR52_COM<N> if set, else /dev/ttyUSB<N-1>\n"
    "  --device PATH   a serial device to open instead of a numbered port\n"
    "  --address TEXT  the device's bus address, as typed into the window (1, $0A, 0x0A)\n"
    "  --json          one JSON object instead of \"caption: text\" lines\n"
    "  --verbose       the request and reply bytes in hex and how long each phase took\n"
    "Exit status: 0 all six values read; 1 the device answered wrongly, not in time or the\n"
    "line was lost; 2 bad arguments or address; 3 the port could not be opened; 4 a value in\n"
    "the reply is invalid (the values before it are printed); 5 the output could not be\n"
    "written; 130, 143 or 129 (128 + the signal's number, as shells report it) when Ctrl+C,\n"
    "SIGTERM or SIGHUP ended the read, with the port closed and its lock file removed.\n";

constexpr std::string_view kPrefix = "vr52: read: ";
// Shells report a program ended by signal N as 128 + N; an interrupted read says the same.
constexpr int kInterruptedBase = 128;

struct ReadOptions {
    int port = 1;
    std::optional<std::string> device;
    std::optional<std::string> address;
    bool json = false;
    bool verbose = false;
};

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

// The window of the command line: options in, fields into the report.
class CliReadWindow final : public ReadWindow {
  public:
    CliReadWindow(const ReadOptions& options, std::FILE* err)
        : options_(options),
          err_(err),
          port_(options.device
                    ? ApdComPort::DeviceNamer([device = *options.device](int) { return device; })
                    : ApdComPort::DeviceNamer(PortDeviceName)) {}

    int PortNumber() const override { return options_.port; }
    std::string AddressText() const override { return *options_.address; }
    void SetFieldText(ReadingField field, const std::string& text) override {
        report.fields.emplace_back(field, text);
    }
    // The command line tells the outcome once the port is closed, from btReadClick's result.
    void ShowOutcome(const ReadOutcome&) override {}
    ComPort& Port() override { return port_; }

    void TraceBytes(bool sent, std::span<const std::uint8_t> bytes) override {
        if (!options_.verbose) return;
        std::fprintf(err_, "%s%s %zu bytes: %s\n", kPrefix.data(), sent ? "sent" : "received",
                     bytes.size(), HexText(bytes).c_str());
    }
    void TracePhase(ReadPhase phase, std::chrono::microseconds duration) override {
        if (!options_.verbose) return;
        std::fprintf(err_, "%s%s took %.3f ms\n", kPrefix.data(), PhaseName(phase),
                     static_cast<double>(duration.count()) / 1000.0);
    }

    // "COM-2 (/dev/ttyUSB1)" or the device given.
    std::string PortLabel() const {
        if (options_.device) return *options_.device;
        return "COM-" + std::to_string(options_.port) + " (" + port_.DeviceName() + ")";
    }

    ReadingReport report;

  private:
    const ReadOptions& options_;
    std::FILE* err_;
    ApdComPort port_;
};

// Strict 1 to 4: a port number is an option, not an address text.
std::optional<int> ParsePort(std::string_view text) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '4') return std::nullopt;
    return text[0] - '0';
}

// Returns the exit status when the options end the command (help, errors).
std::optional<int> ParseOptions(int argc, char** argv, ReadOptions& options, std::FILE* out,
                                std::FILE* err) {
    bool hasPort = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, out);
            return kReadAllSix;
        }
        if (argument == "--json") {
            options.json = true;
            continue;
        }
        if (argument == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (argument != "--port" && argument != "--device" && argument != "--address") {
            std::fprintf(err, "%sunknown argument '%s'\n%s", kPrefix.data(), argv[i], kUsage);
            return kReadBadArguments;
        }
        if (i + 1 == argc) {
            std::fprintf(err, "%s%s needs a value\n%s", kPrefix.data(), argv[i], kUsage);
            return kReadBadArguments;
        }
        const char* value = argv[++i];
        if (argument == "--port") {
            const std::optional<int> port = ParsePort(value);
            if (!port) {
                std::fprintf(err, "%s--port: '%s' is not a port number from 1 to 4\n",
                             kPrefix.data(), value);
                return kReadBadArguments;
            }
            options.port = *port;
            hasPort = true;
        } else if (argument == "--device") {
            options.device = value;
        } else {
            options.address = value;
        }
    }
    if (hasPort && options.device) {
        std::fprintf(err, "%s--port and --device exclude each other\n%s", kPrefix.data(), kUsage);
        return kReadBadArguments;
    }
    if (!options.address) {
        std::fprintf(err, "%s--address is required\n%s", kPrefix.data(), kUsage);
        return kReadBadArguments;
    }
    return std::nullopt;
}

void Report(std::FILE* err, std::string_view what, std::string_view why) {
    std::fprintf(err, "%s%.*s: %.*s\n", kPrefix.data(), static_cast<int>(what.size()), what.data(),
                 static_cast<int>(why.size()), why.data());
}

// Returns `status`, or kExitIoError after saying so when the output could not be written.
int Print(const ReadOptions& options, const ReadingReport& report, std::FILE* out, std::FILE* err,
          int status) {
    std::string text;
    if (options.json) {
        AppendJson(text, report);
    } else {
        AppendHuman(text, report);
    }
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0) {
        return status;
    }
    ReportWriteError(err, "read", errno);
    return kExitIoError;
}

int Read(const ReadOptions& options, std::FILE* out, std::FILE* err) {
    // An address that is no integer is refused before the port is touched: no byte would
    // be sent anyway, and it is the caller's mistake, not the line's.
    try {
        StrToInt(*options.address);
    } catch (const EConvertError& error) {
        Report(err, "address", error.Message());
        if (options.json) {
            return Print(options, {false, false, {}, error.Message()}, out, err, kReadBadArguments);
        }
        return kReadBadArguments;
    }

    CliReadWindow window(options, err);
    ReadingReport& report = window.report;
    int status = kReadAllSix;
    try {
        const ReadOutcome outcome = btReadClick(window);
        switch (outcome.result) {
            case ReadResult::ValuesShown:
                report.accepted = true;
                break;
            case ReadResult::ReplyRejected:
            case ReadResult::NoReply:
            case ReadResult::PortInUse:
                report.accepted = false;
                // Only a reply that came whole was checked.
                report.hasAcceptance = outcome.result == ReadResult::ReplyRejected;
                report.error = ReadOutcomeMessage(outcome);
                Report(err, report.hasAcceptance ? "reply rejected" : "no reply", report.error);
                status = kReadNoGoodReply;
                break;
        }
    } catch (const EComPortError& error) {
        report.hasAcceptance = false;
        report.error = error.Message();
        if (error.Kind() == ComPortErrorKind::Interrupted) {
            Report(err, "interrupted", error.Message());
            status = kInterruptedBase + StopSignal();
        } else if (IsOpeningError(error.Kind())) {
            Report(err, "cannot open " + window.PortLabel(), error.Message());
            status = kReadCannotOpen;
        } else {
            Report(err, "line lost", error.Message());
            status = kReadNoGoodReply;
        }
    } catch (const EInvalidOp& error) {
        // Only an accepted reply is decoded.
        report.accepted = true;
        report.error = error.Message();
        Report(err, "invalid value", error.Message());
        status = kReadInvalidValue;
    } catch (const std::exception& error) {
        report.hasAcceptance = false;
        report.error = error.what();
        Report(err, "read failed", error.what());
        status = kReadNoGoodReply;
    }
    return Print(options, report, out, err, status);
}

}  // namespace

int RunReadCommand(int argc, char** argv, std::FILE* out, std::FILE* err) {
    ReadOptions options;
    if (const std::optional<int> status = ParseOptions(argc, argv, options, out, err)) {
        return *status;
    }
    // Before the port is touched: a stop signal then ends the read the clean way, with the
    // port closed and its lock file removed.
    InstallStopSignals();
    // Qt's serial port wants an application object for its notifiers.
    static int qtArgc = 1;
    static char qtName[] = "vr52";
    static char* qtArgv[] = {qtName, nullptr};
    std::optional<QCoreApplication> application;
    if (QCoreApplication::instance() == nullptr) application.emplace(qtArgc, qtArgv);
    return Read(options, out, err);
}

int RunReadCommand(int argc, char** argv) {
    return RunReadCommand(argc, argv, stdout, stderr);
}

}  // namespace vr52
