#include "read_subcommand.h"

#include <optional>
#include <string>
#include <string_view>

#include "line_options.h"
#include "line_read.h"
#include "port/stop_signals.h"
#include "protocol/address_text.h"
#include "protocol/errors.h"
#include "reading_output.h"
#include "standard_streams.h"

namespace vr52 {
namespace {

const std::string kUsage =
    std::string(
        "usage: vr52 read [--port N | --device PATH] --address TEXT [--timeout MS] [--retries N]\n"
        "                 [--json] [--verbose]\n"
        "Reads the six values of one device, as the window's read button does.\n"
        "  --address TEXT  the device's bus address, as typed into the window (1, $0A, 0x0A)\n"
        "  --json          one JSON object instead of \"caption: text\" lines\n") +
    LineOptionsUsage() +
    "Exit status: 0 all six values read; 1 the device answered wrongly, not in time or the\n"
    "line was lost; 2 bad arguments or address; 3 the port could not be opened; 4 a value in\n"
    "the reply is invalid (the values before it are printed); 5 the output could not be\n"
    "written; 130, 143 or 129 (128 + the signal's number, as shells report it) when Ctrl+C,\n"
    "SIGTERM or SIGHUP ended the read, with the port closed and its lock file removed.\n";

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

// Returns `status`, or kExitIoError after saying so when the output could not be written.
int Print(const ReadOptions& options, const ReadingReport& report, std::FILE* out, std::FILE* err,
          int status) {
    std::string text;
    if (options.json) {
        AppendJson(text, report);
    } else {
        AppendHuman(text, report);
    }
    CommandOutput output("read", out, err);
    output.Write(text);
    return output.Status(status);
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

int Read(const ReadOptions& options, std::FILE* out, std::FILE* err) {
    // An address that is no integer is refused before the port is touched: no byte would
    // be sent anyway, and it is the caller's mistake, not the line's.
    try {
        StrToInt(*options.address);
    } catch (const EConvertError& error) {
        Report(err, "address", error.Message());
        if (options.json) {
            ReadingReport report;
            report.hasAcceptance = false;
            report.error = error.Message();
            return Print(options, report, out, err, kReadBadArguments);
        }
        return kReadBadArguments;
    }

    LineReader reader(options.line.target, options.line.settings,
                      options.line.verbose ? err : nullptr, std::string(kPrefix));
    const LineRead read = reader.Read(*options.address);
    if (read.end == LineReadEnd::CannotOpen) {
        Report(err, "cannot open " + read.port, read.report.error);
    } else if (read.end != LineReadEnd::ValuesRead) {
        Report(err, LineReadEndName(read.end), read.report.error);
    }
    return Print(options, read.report, out, err, ExitStatus(read.end));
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
