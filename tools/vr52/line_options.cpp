/*
 * Defines the options of the serial line and their usage text, and stores the values in `settings`
 * and `target`. AddTo must run before the command line is parsed, and its callbacks hold `this`,
 * so the object has to stay in place until parsing is over. Check belongs after parsing, because
 * --port and --device may come in either order. What it throws is an OptionError, which
 * CommandLine::Refuse can print.
 */
#include "line_options.h"

#include "port/port_names.h"

namespace vr52 {
namespace {

// Counts the tries after the first, so 100 allows up to 101 tries of one read.
constexpr long long kMaxRetries = 100;

// BEFORE,AFTER in whole milliseconds, each 0 to kMaxRs485DelayMs.
Rs485Settings Rs485DelaysOption(const std::string& value) {
    // Splits at the first comma: "1,2" gives 1 before and 2 after. With "1,2,3" the second part is
    // "2,3", which NumberOption refuses, as it does the empty part of "5,".
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos) {
        throw OptionError("--rs485-delays: '" + value +
                              "' is not BEFORE,AFTER in milliseconds (such as 0,0 or 1,2)",
                          false);
    }
    Rs485Settings settings;
    settings.delayBeforeSendMs = static_cast<int>(
        NumberOption("--rs485-delays (before)", value.substr(0, comma), 0, kMaxRs485DelayMs));
    settings.delayAfterSendMs = static_cast<int>(
        NumberOption("--rs485-delays (after)", value.substr(comma + 1), 0, kMaxRs485DelayMs));
    return settings;
}

}  // namespace

std::string LineOptionsUsage() {
    return "  --port N        port 1 to 4 (default 1): VR52_COM<N>, else `vr52 ports --assign`'s\n"
           "                  entry, else " +
           std::string(kDefaultPortPattern) +
           "\n"
           "  --device PATH   a serial device to open instead of a numbered port\n"
           "  --timeout MS    how long after the request the whole reply may take (default 1000)\n"
           "  --retries N     try a read that got no reply or a wrong one N more times (default "
           "0)\n"
           "  --echo          the adapter echoes every request (two-wire RS-485): skip that echo\n"
           "                  before the reply; a port assigned with --echo does it by itself\n"
           "  --rs485         switch the UART's RS-485 mode on while the line is open (Linux:\n"
           "                  the kernel's RTS while sending; Windows: RTS toggle); a port\n"
           "                  assigned with --rs485 does it by itself. Not for USB adapters\n"
           "  --rs485-delays BEFORE,AFTER\n"
           "                  with --rs485: RTS this many ms before and after sending, each 0\n"
           "                  to 100 (default 0,0; Linux only)\n"
           "  --verbose       the request and reply bytes in hex and how long each phase took\n";
}

void LineOptions::AddTo(CommandLine& commandLine) {
    commandLine.Flag("--verbose", verbose);
    commandLine.Flag("--echo", settings.echo);
    commandLine.Flag("--rs485", settings.rs485);
    commandLine.Value("--rs485-delays", [this](const std::string& value) {
        // Both delays are replaced at once, so a second --rs485-delays keeps nothing of the first.
        settings.rs485Delays = Rs485DelaysOption(value);
        // Giving the delays switches the mode on, so --rs485 need not be given as well. A wrong
        // value throws before this line.
        settings.rs485 = true;
    });
    commandLine.Value("--port", [this](const std::string& value) {
        // Strict 1 to 4: a port number is an option, not an address text.
        if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
            throw OptionError("--port: '" + value + "' is not a port number from 1 to 4", false);
        }
        // The check above leaves a single digit from 1 to 4, so '3' gives 3.
        target.port = value[0] - '0';
        // The port number alone cannot tell a given "--port 1" from the default 1, and Check has
        // to refuse the former beside --device.
        hasPort_ = true;
    });
    commandLine.Value("--device", [this](const std::string& value) {
        // Every read would fail to open it: the caller's mistake, said once.
        if (value.empty()) throw OptionError("--device: the path is empty", false);
        target.device = value;
    });
    commandLine.Value(
        "--timeout", [this](const std::string& value) { settings.timeout = TimeoutOption(value); });
    commandLine.Value("--retries", [this](const std::string& value) {
        // The upper bound of 100 keeps the cast to int from losing anything.
        settings.retries = static_cast<int>(NumberOption("--retries", value, 0, kMaxRetries));
    });
}

void LineOptions::Check() const {
    // showUsage stays at its default of true, so Refuse prints the usage below the message:
    // neither value is wrong by itself.
    if (hasPort_ && target.device) throw OptionError("--port and --device exclude each other");
}

}  // namespace vr52
