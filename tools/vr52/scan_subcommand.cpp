#include "scan_subcommand.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "line_options.h"
#include "line_read.h"
#include "port/stop_signals.h"
#include "reader/read_timing.h"
#include "reader/tick_timer.h"
#include "reading_output.h"
#include "standard_streams.h"
#include "texts/texts.h"

namespace vr52 {
namespace {

const std::string kUsage =
    std::string(
        "usage: vr52 scan [--port N | --device PATH] [--from A] [--to B] [--timeout MS]\n"
        "                 [--retries N] [--echo] [--rs485 [--rs485-delays BEFORE,AFTER]] [--json]\n"
        "                 [--verbose]\n"
        "Asks every address from A to B with the read request and lists each one whose reply is\n"
        "accepted, with its six values, as soon as it is found.\n"
        "  --from A        first address, 1 to 255 (default 1)\n"
        "  --to B          last address, A to 255 (default 247)\n"
        "  --json          one JSON object per address found, with the keys of 'vr52 read --json'\n"
        "                  and \"address\"\n") +
    LineOptionsUsage() +
    "On a terminal, standard error shows the address asked, how many were found and the most\n"
    "time left. The scan ends within (addresses) x (the timeout, at least the 165 ms pause)\n"
    "plus one opening and closing of the port: the addresses are asked one after another on\n"
    "one opening. Ctrl+C or SIGTERM end it at once, the address under way unanswered, with the\n"
    "port closed.\n"
    "Exit status: 0 some address answered; 1 none did; 2 bad arguments; 3 the port could not\n"
    "be opened; 5 the output could not be written; 128 + the signal's number when a signal\n"
    "ended the scan (what was found is printed).\n";

constexpr std::string_view kPrefix = "vr52: scan: ";
constexpr long long kLastAddress = 255;
// The longest the read waits before it looks at the reply, whatever the timeout: the pause.
// The usage above names it in milliseconds; a test holds the two together.
constexpr std::chrono::milliseconds kLongestPause = LongestTickWait(kPauseTicks);

struct ScanOptions {
    LineOptions line;
    int from = 1;
    int to = 247;
    bool json = false;
};

std::optional<int> ParseOptions(int argc, char** argv, ScanOptions& options, std::FILE* out,
                                std::FILE* err) {
    CommandLine commandLine("scan", kUsage);
    bool hasTo = false;
    commandLine.Flag("--json", options.json);
    commandLine.Value("--from", [&](const std::string& value) {
        options.from = static_cast<int>(NumberOption("--from", value, 1, kLastAddress));
    });
    commandLine.Value("--to", [&](const std::string& value) {
        options.to = static_cast<int>(NumberOption("--to", value, 1, kLastAddress));
        hasTo = true;
    });
    options.line.AddTo(commandLine);
    if (const auto status = commandLine.Parse(argc, argv, out, err, kScanBadArguments)) {
        return status;
    }
    try {
        options.line.Check();
        // --from alone above the default end scans up to it and no further.
        if (!hasTo && options.from > options.to) options.to = options.from;
        if (options.from > options.to) {
            std::string message = "--from ";
            message += std::to_string(options.from);
            message += " is after --to ";
            message += std::to_string(options.to);
            throw OptionError(message, false);
        }
    } catch (const OptionError& error) {
        return commandLine.Refuse(error, err, kScanBadArguments);
    }
    return std::nullopt;
}

// "address 17 (0x11)" and the fields, or one JSON object with the address.
std::string FoundText(int address, const ReadingReport& report, bool json) {
    std::string text;
    if (json) {
        // {"address":17,"accepted":true,...}
        Json object = {{"address", address}};
        AppendMembers(object, ReportJson(report));
        return JsonLine(object);
    }
    char label[32];
    std::snprintf(label, sizeof label, "address %d (0x%02X):\n", address,
                  static_cast<unsigned>(address));
    text += label;
    AppendHuman(text, report, "  ");
    if (!report.error.empty()) {
        text += "  ";
        text += report.error;
        text += '\n';
    }
    return text;
}

// One line on a terminal, redrawn in place.
class Progress {
  public:
    Progress(std::FILE* err, bool shown) : err_(err), shown_(shown) {}
    void Show(int address, int found, std::chrono::milliseconds mostLeft) {
        if (!shown_) return;
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(mostLeft).count();
        std::fprintf(err_, "\r\033[Kscanning address %d, found %d, at most %lld min %02lld s left",
                     address, found, static_cast<long long>(seconds / 60),
                     static_cast<long long>(seconds % 60));
        std::fflush(err_);
    }
    void Clear() {
        if (!shown_) return;
        std::fputs("\r\033[K", err_);
        std::fflush(err_);
    }

  private:
    std::FILE* err_;
    bool shown_;
};

int Scan(const ScanOptions& options, std::FILE* out, std::FILE* err) {
    const LineReadSettings& settings = options.line.settings;
    // A stop signal ends the wait under way at once, whatever the timeout: the port is closed
    // and no further address is asked.
    LineReader reader(options.line.target, settings, options.line.verbose ? err : nullptr,
                      std::string(kPrefix));
    Progress progress(err, !options.line.verbose && IsTerminal(err));
    const std::chrono::milliseconds perAddress =
        std::max(settings.timeout, kLongestPause) * (settings.retries + 1);

    CommandOutput output("scan", out, err);
    int found = 0;
    int status = kScanNothing;
    for (int address = options.from; address <= options.to; ++address) {
        if (StopSignal() != 0) break;
        progress.Show(address, found, perAddress * (options.to - address + 1));
        const LineRead read = reader.Read(std::to_string(address));
        if (read.end == LineReadEnd::CannotOpen) {
            progress.Clear();
            std::fprintf(err, "%scannot open %s: %s\n", kPrefix.data(), read.port.c_str(),
                         read.report.error.c_str());
            return kScanCannotOpen;
        }
        // Only an accepted reply counts as a device; an invalid value in it still is one.
        if (read.end != LineReadEnd::ValuesRead && read.end != LineReadEnd::InvalidValue) continue;
        ++found;
        progress.Clear();
        if (!output.Write(FoundText(address, read.report, options.json))) return kExitIoError;
        status = kScanFound;
    }
    progress.Clear();
    if (StopSignal() != 0) return kInterruptedBase + StopSignal();
    if (found == 0) {
        std::fprintf(err, "%sno address from %d to %d answered on %s\n", kPrefix.data(),
                     options.from, options.to, reader.PortLabel().c_str());
    }
    return status;
}

}  // namespace

int RunScanCommand(int argc, char** argv, std::FILE* out, std::FILE* err) {
    ScanOptions options;
    if (const std::optional<int> status = ParseOptions(argc, argv, options, out, err)) {
        return *status;
    }
    InstallStopSignals();
    return Scan(options, out, err);
}

int RunScanCommand(int argc, char** argv) {
    return RunScanCommand(argc, argv, stdout, stderr);
}

}  // namespace vr52
