#include "poll_subcommand.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "address_list.h"
#include "line_options.h"
#include "line_read.h"
#include "poll_log.h"
#include "poll_record.h"
#include "poll_schedule.h"
#include "poll_sink.h"
#include "poll_wait.h"
#include "port/regional_settings.h"
#include "port/stop_signals.h"
#include "protocol/address_text.h"
#include "protocol/errors.h"
#include "standard_streams.h"

namespace vr52 {
namespace {

const std::string kUsage =
    std::string(
        "usage: vr52 poll [--port N | --device PATH] --address LIST [--every DURATION] [--count "
        "N]\n"
        "                 [--format " +
        PollFormatNames("|", "|") +
        "] [--output FILE [--replace]]\n"
        "                 [--texts] [--timeout MS] [--retries N] [--echo]\n"
        "                 [--rs485 [--rs485-delays BEFORE,AFTER]] [--verbose]\n"
        "Reads the devices of one bus on a fixed schedule and writes a record of every read: when\n"
        "(UTC), the port, the address, how the read ended and the exact values. The line stays\n"
        "open for the whole poll (opened again after a line fault): the devices of a cycle are\n"
        "read one after another. A failed read is recorded, told in one line on standard error "
        "(as\n"
        "is a device's first good read after failures), and polling goes on with the others.\n"
        "Ctrl+C or SIGTERM end it at once; a read cut short is not recorded.\n"
        "  --address LIST  the device's bus address, as typed into the window (1, $0A, 0x0A), or\n"
        "                  several addresses and ranges: 7,20,31 or 1-5,9\n"
        "  --every DURATION  cycle n starts at the start + n times DURATION: 500ms, 2s, 1m, 1h\n"
        "                  (default 1s); a cycle that overruns starts the next at once, noted\n"
        "  --count N       stop after N cycles (default: until stopped)\n" +
        kPollFormatUsage +
        "  --output FILE   write there instead of standard output; a CSV or JSON lines file that\n"
        "                  is there is appended to (a CSV file must begin with the same header)\n"
        "  --replace       start an --output file of CSV or JSON lines anew, its records lost\n"
        "  --texts         also the window's texts, with the regional decimal separator\n") +
    LineOptionsUsage() +
    "Exit status: 0 after --count cycles or a stop signal, whatever the reads gave; 2 bad\n"
    "arguments or address, or an --output that is refused: a symbolic link, a folder on its way\n"
    "that another user could change, a file of other records or, for prometheus, no regular\n"
    "file; 5 the output could not be written.\n";

constexpr std::string_view kPrefix = "vr52: poll: ";
constexpr int kPollDone = 0;
constexpr int kPollBadArguments = 2;

struct PollOptions {
    LineOptions line;
    std::optional<std::string> address;
    std::chrono::milliseconds every{std::chrono::seconds(1)};
    std::optional<long long> count;
    const PollFormat* format = nullptr;  // nullptr: the default for where the output goes
    std::optional<std::string> output;
    bool replace = false;
    bool texts = false;
};

const PollFormat* FormatOption(std::string_view text) {
    if (const PollFormat* format = PollFormatNamed(text)) return format;
    throw OptionError(
        "--format: '" + std::string(text) + "' is not " + PollFormatNames(", ", " or "), false);
}

// Returns the exit status when the options end the command (help, errors).
std::optional<int> ParseOptions(int argc, char** argv, PollOptions& options, std::FILE* out,
                                std::FILE* err) {
    CommandLine commandLine("poll", kUsage);
    commandLine.Value("--address", [&](const std::string& value) { options.address = value; });
    commandLine.Value("--every",
                      [&](const std::string& value) { options.every = EveryOption(value); });
    commandLine.Value("--count", [&](const std::string& value) {
        options.count = NumberOption("--count", value, 1, 1'000'000'000'000LL);
    });
    commandLine.Value("--format",
                      [&](const std::string& value) { options.format = FormatOption(value); });
    commandLine.Value("--output", [&](const std::string& value) { options.output = value; });
    commandLine.Flag("--replace", options.replace);
    commandLine.Flag("--texts", options.texts);
    options.line.AddTo(commandLine);
    if (const auto status = commandLine.Parse(argc, argv, out, err, kPollBadArguments)) {
        return status;
    }
    try {
        options.line.Check();
        if (!options.address) throw OptionError("--address is required");
        if (options.format != nullptr && options.format->writesOutput && !options.output) {
            throw OptionError(
                "--format " + std::string(options.format->name) + " needs --output FILE", false);
        }
        if (options.output && options.output->empty()) {
            throw OptionError("--output: the file name is empty", false);
        }
        // The textfile is replaced after every read anyway; standard output holds nothing.
        if (options.replace &&
            (!options.output || (options.format != nullptr && options.format->writesOutput))) {
            throw OptionError("--replace is for an --output file of csv or jsonl", false);
        }
    } catch (const OptionError& error) {
        return commandLine.Refuse(error, err, kPollBadArguments);
    }
    return std::nullopt;
}

// "vr52: poll: write error: out.csv: No space left on device"; without the file's name for
// standard output and for a format that names the file in `why` itself.
void ReportOutputError(std::FILE* err, const std::string& what, const std::string& why) {
    ReportWriteError(err, "poll", what.empty() ? why : what + ": " + why);
}

int Poll(const PollOptions& options, std::FILE* out, std::FILE* err) {
    // An address that is no integer would fail every read the same way: the caller's mistake.
    std::vector<MeterAddress> meters;
    try {
        meters = ParseAddressList(*options.address);
    } catch (const EConvertError& error) {
        std::fprintf(err, "%saddress: %s\n", kPrefix.data(), error.Message().c_str());
        return kPollBadArguments;
    } catch (const OptionError& error) {
        std::fprintf(err, "%s%s\n", kPrefix.data(), error.what());
        return kPollBadArguments;
    }

    const PollFormat& format = options.format != nullptr
                                   ? *options.format
                                   : DefaultPollFormat(!options.output && IsTerminal(out));
    const bool writesOutputItself = format.writesOutput;
    // Told at once, not after the first read; nothing is written then.
    auto refused = [&](const OutputProblem& problem) {
        if (!problem.refused.empty()) {
            std::fprintf(err, "%s--output %s\n", kPrefix.data(), problem.refused.c_str());
            return kPollBadArguments;
        }
        ReportOutputError(err, "", problem.error);
        return kExitIoError;
    };
    std::FILE* file = out;
    std::string outputName;
    bool holdsRecords = false;
    if (options.output && !writesOutputItself) {
        outputName = *options.output;
        RecordFile opened = OpenRecordFile(
            outputName, options.replace ? ExistingRecords::Replace : ExistingRecords::Append,
            format.fileStart != nullptr ? format.fileStart(options.texts) : RecordFileStart{});
        if (opened.file == nullptr) return refused(opened.problem);
        file = opened.file;
        holdsRecords = opened.holdsRecords;
        if (opened.endedCutLine) {
            std::fprintf(err,
                         "%s--output %s: its last line was cut short (a crash?); the records go "
                         "on from a new line\n",
                         kPrefix.data(), outputName.c_str());
        }
    }

    // A stop signal ends the wait under way at once, whatever the timeout.
    LineReader reader(options.line.target, options.line.settings,
                      options.line.verbose ? err : nullptr, std::string(kPrefix));
    PollSinkSettings settings;
    settings.out = file;
    if (writesOutputItself) settings.output = *options.output;
    settings.texts = options.texts;
    settings.decimalSeparator = CurrentDecimalSeparator();
    settings.meters = meters.size();
    settings.holdsRecords = holdsRecords;
    const std::unique_ptr<PollSink> sink = format.make(settings);
    if (const OutputProblem problem = sink->Open(); !problem.None()) return refused(problem);
    // The live table shows the last failure itself; lines on the same terminal would tear it.
    const bool tableOnThisTerminal = format.byDefault == PollDefault::OnTerminal && IsTerminal(err);
    std::optional<PollLog> log;
    if (!tableOnThisTerminal) log.emplace(err);

    std::string failure = sink->Begin();
    PollSchedule schedule(PollSchedule::Clock::now(), options.every);
    bool stopped = false;
    for (long long done = 0;
         !stopped && failure.empty() && (!options.count || done < *options.count); ++done) {
        const PollSchedule::Turn turn = schedule.Next(PollSchedule::Clock::now());
        if (!SleepUntilStop(turn.start)) break;
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(turn.late);
        // A line that cannot be opened would refuse every meter of the cycle the same way,
        // each after its own wait (a gateway's connection bound): they share the one attempt.
        std::optional<LineRead> unopened;
        for (const MeterAddress& meter : meters) {
            const auto timestamp = std::chrono::system_clock::now();
            const LineRead read = unopened ? *unopened : reader.Read(meter.text);
            // A read that the stop signal cut short says nothing of the device: not recorded.
            if (read.end == LineReadEnd::Interrupted) {
                stopped = true;
                break;
            }
            if (read.end == LineReadEnd::CannotOpen) unopened = read;
            const PollRecord record = MakePollRecord(read, timestamp, late, read.port, meter.text);
            if (log) log->Note(record);
            failure = sink->Write(record);
            if (!failure.empty()) break;
            if (StopSignal() != 0) {
                stopped = true;
                break;
            }
        }
    }

    if (file != out && std::fclose(file) != 0 && failure.empty()) failure = std::strerror(errno);
    if (!failure.empty()) {
        ReportOutputError(err, outputName, failure);
        return kExitIoError;
    }
    return kPollDone;
}

}  // namespace

std::chrono::milliseconds EveryOption(std::string_view text) {
    return DurationOption("--every", text, std::chrono::milliseconds(1), std::chrono::hours(24),
                          std::nullopt);
}

int RunPollCommand(int argc, char** argv, std::FILE* out, std::FILE* err) {
    PollOptions options;
    if (const std::optional<int> status = ParseOptions(argc, argv, options, out, err)) {
        return *status;
    }
    // Before the port is touched: a stop signal then ends the poll at once, with the port
    // closed and its lock file removed.
    InstallStopSignals();
    return Poll(options, out, err);
}

int RunPollCommand(int argc, char** argv) {
    return RunPollCommand(argc, argv, stdout, stderr);
}

}  // namespace vr52
