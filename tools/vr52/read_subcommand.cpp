#include "read_subcommand.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address_list.h"
#include "line_options.h"
#include "line_read.h"
#include "poll_format_texts.h"
#include "poll_record.h"
#include "port/stop_signals.h"
#include "protocol/address_text.h"
#include "protocol/errors.h"
#include "reading_output.h"
#include "standard_streams.h"

namespace vr52 {
namespace {

const std::string kUsage =
    std::string(
        "usage: vr52 read [--port N | --device PATH] --address LIST [--timeout MS] [--retries N]\n"
        "                 [--echo] [--rs485 [--rs485-delays BEFORE,AFTER]] [--json] [--verbose]\n"
        "Reads the six values of a device, as the window's read button does, or of several\n"
        "devices on one bus, one after another on one opening of the line.\n"
        "  --address LIST  the device's bus address, as typed into the window (1, $0A, 0x0A), or\n"
        "                  several addresses and ranges: 7,20,31 or 1-5,9\n"
        "  --json          one JSON object per device, with the time, the port and the address\n"
        "                  of the read and its exact values, instead of \"caption: text\" "
        "lines\n") +
    LineOptionsUsage() +
    "Exit status: 0 all six values read; 1 the device answered wrongly, not in time or the\n"
    "line was lost; 2 bad arguments or address; 3 the port could not be opened; 4 a value in\n"
    "the reply is invalid (the values before it are printed); 5 the output could not be\n"
    "written; 130, 143 or 129 (128 + the signal's number, as shells report it) when Ctrl+C,\n"
    "SIGTERM or SIGHUP ended the read, with the port closed and its lock file removed.\n"
    "With several addresses: 0 when every device gave its six values, 1 when any did not (an\n"
    "invalid value included), 3 when the port could not be opened, and 2, 5 and 128 + N as\n"
    "above; the devices after one that failed are still read.\n";

constexpr std::string_view kPrefix = "vr52: read: ";

struct ReadOptions {
    LineOptions line;
    std::optional<std::string> address;
    bool json = false;
};

// Returns the exit status when the options end the command (help, errors).
std::optional<int> ParseOptions(int argc, char** argv, ReadOptions& options, std::FILE* out,
                                std::FILE* err) {
    CommandLine commandLine("read", kUsage);
    commandLine.Flag("--json", options.json);
    commandLine.Value("--address", [&](const std::string& value) { options.address = value; });
    options.line.AddTo(commandLine);
    if (const auto status = commandLine.Parse(argc, argv, out, err, kReadBadArguments)) {
        return status;
    }
    try {
        options.line.Check();
        if (!options.address) throw OptionError("--address is required");
    } catch (const OptionError& error) {
        return commandLine.Refuse(error, err, kReadBadArguments);
    }
    return std::nullopt;
}

void Report(std::FILE* err, std::string_view what, std::string_view why) {
    std::fprintf(err, "%s%.*s: %.*s\n", kPrefix.data(), static_cast<int>(what.size()), what.data(),
                 static_cast<int>(why.size()), why.data());
}

int ExitStatus(LineReadEnd end) {
    switch (end) {
        case LineReadEnd::ValuesRead:
            return kReadAllSix;
        case LineReadEnd::NoReply:
        case LineReadEnd::ReplyRejected:
        case LineReadEnd::LineLost:
            return kReadNoGoodReply;
        case LineReadEnd::CannotOpen:
            return kReadCannotOpen;
        case LineReadEnd::InvalidValue:
            return kReadInvalidValue;
        case LineReadEnd::Interrupted:
            return kInterruptedBase + StopSignal();
    }
    return kReadNoGoodReply;
}

// One device's read as --json writes it: when, where and whom, how it ended, then the report.
std::string JsonText(const PollRecord& record) {
    Json object = RecordJsonStart(record);
    AppendMembers(object, ReportJson(record.report));
    return JsonLine(object);
}

// One device's read as text: its fields, under its address when there are several.
std::string HumanText(const PollRecord& record, bool several) {
    if (!several) {
        std::string text;
        AppendHuman(text, record.report);
        return text;
    }
    std::string text = "address " + record.address + ":\n";
    AppendHuman(text, record.report, "  ");
    if (record.end != LineReadEnd::ValuesRead) {
        text += "  ";
        text += LineReadEndName(record.end);
        text += '\n';
    }
    return text;
}

// What went wrong with one device's read, on standard error; "address 7: " before it when
// there are several.
void ReportFailure(std::FILE* err, const LineRead& read, const std::string& who) {
    if (read.end == LineReadEnd::ValuesRead) return;
    if (read.end == LineReadEnd::CannotOpen) {
        Report(err, who + "cannot open " + read.port, read.report.error);
        return;
    }
    Report(err, who + LineReadEndName(read.end), read.report.error);
    if (read.echoSuspected) Report(err, who + "hint", kEchoHintText);
}

int Read(const ReadOptions& options, std::FILE* out, std::FILE* err) {
    // An address that is no integer is refused before the port is touched: no byte would
    // be sent anyway, and it is the caller's mistake, not the line's.
    std::vector<MeterAddress> meters;
    try {
        meters = ParseAddressList(*options.address);
    } catch (const EConvertError& error) {
        Report(err, "address", error.Message());
        if (options.json) {
            ReadingReport report;
            report.hasAcceptance = false;
            report.error = error.Message();
            CommandOutput output("read", out, err);
            output.Write(JsonLine(ReportJson(report)));
            return output.Status(kReadBadArguments);
        }
        return kReadBadArguments;
    } catch (const OptionError& error) {
        std::fprintf(err, "%s%s\n", kPrefix.data(), error.what());
        return kReadBadArguments;
    }
    const bool several = meters.size() > 1;

    LineReader reader(options.line.target, options.line.settings,
                      options.line.verbose ? err : nullptr, std::string(kPrefix));
    CommandOutput output("read", out, err);
    int status = kReadAllSix;
    for (const MeterAddress& meter : meters) {
        const auto timestamp = std::chrono::system_clock::now();
        const LineRead read = reader.Read(meter.text);
        ReportFailure(err, read, several ? "address " + meter.text + ": " : std::string());
        if (read.end == LineReadEnd::Interrupted) return kInterruptedBase + StopSignal();
        const PollRecord record =
            MakePollRecord(read, timestamp, std::chrono::milliseconds(0), read.port, meter.text);
        if (!output.Write(options.json ? JsonText(record) : HumanText(record, several))) {
            return kExitIoError;
        }
        if (!several) return output.Status(ExitStatus(read.end));
        // The bus cannot be reached: every other device would fail the same way.
        if (read.end == LineReadEnd::CannotOpen) return kReadCannotOpen;
        if (read.end != LineReadEnd::ValuesRead) status = kReadNoGoodReply;
        if (StopSignal() != 0) return kInterruptedBase + StopSignal();
    }
    return output.Status(status);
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
    return Read(options, out, err);
}

int RunReadCommand(int argc, char** argv) {
    return RunReadCommand(argc, argv, stdout, stderr);
}

}  // namespace vr52
