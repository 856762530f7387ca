/*
 * Turns the command line into SimOptions, or throws UsageError. CLI11 hands the arguments over one
 * at a time, in the order given, to handlers from a static table, which fill a CommandLine. That
 * order matters because --for moves the scope: value and fault options before it go to the common
 * settings, those after it to a copy kept for one address. Checks across options wait until all
 * are read. FinishLine then settles the framing, on which the fault limits depend, before the
 * registers and faults of the listed addresses are put together.
 */
#include "sim_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "protocol/duration_text.h"
#include "protocol/line_settings.h"
#include "protocol/modbus_tcp_frame.h"
#include "protocol/read_reply.h"
#include "rtu_frames.h"

namespace vr52 {

namespace {

// libmodbus answers at 1 to 247; 0 is the broadcast address that nobody answers.
constexpr long long kHighestBusAddress = 247;
constexpr std::uint8_t kDefaultAddress = 1;
// Longer pauses are no fault worth simulating and would only look like a hung simulator.
constexpr long long kLongestPauseMs = 60000;
constexpr long long kMostFillerBytes = 4096;
// Cutting a whole reply at its full length or beyond would change nothing.
constexpr long long kReplySize = std::tuple_size_v<ReadReply>;
// The same reply as a gateway sends it over Modbus TCP: the header (with the unit id) in
// place of the address, no CRC.
constexpr long long kModbusTcpReplySize =
    kReplySize - 1 - static_cast<long long>(kCrcSize) + static_cast<long long>(kMbapHeaderBytes);
// The bound while options are being read, when the framing may not be known yet. The RTU reply has
// 25 bytes and the Modbus TCP one 25 - 1 - 2 + 7 = 29, so a cut of up to 28 gets past the handlers
// and CheckFaults narrows it later.
constexpr long long kLongestReply = std::max(kReplySize, kModbusTcpReplySize);

// Flow is the Float24 just below 0.1, the value the reference reply carries.
constexpr std::uint16_t kDefaultTimeMajor = 4660;
// 59 is 0x3B and the major count 4660 is 0x1234; together they make the data bytes 34 3B 00 12
// that open the reference reply quoted in UsageText.
constexpr std::uint8_t kDefaultTimeMinor = 59;
constexpr std::int32_t kDefaultVolume = 123456;
constexpr double kDefaultFlow = 0.09999847412109375;
constexpr double kDefaultTemperature = -20.25;
constexpr double kDefaultPressure = 1.5;
constexpr double kDefaultFrequency = 50.0;

// Being [[noreturn]], this and FailQuoted can end a branch of a function that returns a value
// without a dummy return after them.
[[noreturn]] void Fail(std::string_view option, const std::string& why) {
    throw UsageError(std::string(option) + ": " + why);
}

// "'text' why". Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on
// "'" + std::string(...).
[[noreturn]] void FailQuoted(std::string_view option, std::string_view text, std::string_view why) {
    std::string message;
    // The 3 is for the two quotes and the space.
    message.reserve(text.size() + why.size() + 3);
    message += '\'';
    message += text;
    message += "' ";
    message += why;
    Fail(option, message);
}

// Decimal, or hexadecimal after "0x"; the whole text must be the number.
long long ParseInteger(std::string_view option, std::string_view text, long long min,
                       long long max) {
    int base = 10;
    std::string_view digits = text;
    // The prefix has to go first, because std::from_chars does not skip "0x" even in base 16. It
    // must open the text: "-0x10" is read as decimal, stops at the x and is refused.
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    long long value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // The end check refuses trailing characters, as in "12ab". A leading plus is refused too,
    // since from_chars does not take one.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        FailQuoted(option, text, "is not an integer");
    }
    // Both bounds are inclusive. Callers rely on this check when they cast the result to a
    // narrower type, so min and max must fit the type they cast to.
    if (value < min || value > max) {
        Fail(option, std::string(text) + " is out of range " + std::to_string(min) + " to " +
                         std::to_string(max));
    }
    return value;
}

// The text must be a number to its last character, so "1.5bar" is refused. A std::domain_error
// from the encoding becomes a usage error that names the option and carries the error's own text.
Float24Bytes ParseFloat24(std::string_view option, std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        FailQuoted(option, text, "is not a number");
    }
    try {
        return EncodeFloat24(value);
    } catch (const std::domain_error& e) {
        Fail(option, std::string(text) + " is " + e.what());
    }
}

// Splits at the first colon and leaves the rest to ParseInteger, so in "1:2:3" the minor part is
// "2:3" and is refused. Either half may be hexadecimal.
std::pair<std::uint16_t, std::uint8_t> ParseTime(std::string_view option, std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) FailQuoted(option, text, "is not MAJOR:MINOR");
    const auto major = ParseInteger(option, text.substr(0, colon), 0, 65535);
    const auto minor = ParseInteger(option, text.substr(colon + 1), 0, 255);
    return {static_cast<std::uint16_t>(major), static_cast<std::uint8_t>(minor)};
}

// Takes exactly ten comma-separated items, R0 first. An empty item is an error, so a comma at the
// end of a shorter list does not pass.
Registers ParseRegisters(std::string_view option, std::string_view text) {
    Registers registers{};
    std::size_t count = 0;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // Checked before the item is stored, so that an eleventh one cannot be written past the
        // end of the array.
        if (count == registers.size()) Fail(option, "more than ten registers");
        std::uint16_t value = 0;
        const auto [end, error] =
            std::from_chars(item.data(), item.data() + item.size(), value, 16);
        // Up to four hex digits always fit 16 bits. An "0x" prefix is refused here, unlike in
        // ParseInteger: from_chars stops at the x, short of the item's end.
        if (item.empty() || item.size() > 4 || error != std::errc() ||
            end != item.data() + item.size()) {
            FailQuoted(option, item, "is not a register of 1 to 4 hex digits");
        }
        registers[count++] = value;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (count != registers.size())
        Fail(option, "ten registers needed, " + std::to_string(count) + " given");
    return registers;
}

// The names are matched exactly, in lower case. A new name also belongs in the message below and
// in UsageText, which list them by hand.
FloatField ParseField(std::string_view option, std::string_view text) {
    static const std::map<std::string_view, FloatField> kFields{
        {"flow", FloatField::Flow},
        {"temperature", FloatField::Temperature},
        {"pressure", FloatField::Pressure},
        {"frequency", FloatField::Frequency},
    };
    const auto found = kFields.find(text);
    if (found == kFields.end()) {
        FailQuoted(option, text, "is not flow, temperature, pressure or frequency");
    }
    return found->second;
}

// The starting point for a device without --registers. The array is zeroed first, so whatever the
// setters leave alone stays 0.
Registers DefaultRegisters() {
    Registers registers{};
    SetTime(registers, kDefaultTimeMajor, kDefaultTimeMinor);
    SetVolume(registers, kDefaultVolume);
    SetFloatField(registers, FloatField::Flow, EncodeFloat24(kDefaultFlow));
    SetFloatField(registers, FloatField::Temperature, EncodeFloat24(kDefaultTemperature));
    SetFloatField(registers, FloatField::Pressure, EncodeFloat24(kDefaultPressure));
    SetFloatField(registers, FloatField::Frequency, EncodeFloat24(kDefaultFrequency));
    return registers;
}

// What the command line says about one device: the value and fault options before the first
// --for, then those after its own.
struct MeterArguments {
    std::optional<Registers> rawRegisters;
    // Named values are applied over the raw or default registers, whatever their order.
    std::vector<std::function<void(Registers&)>> valueWriters;
    // One field at most for a device: a later --snan replaces an earlier one.
    std::optional<FloatField> snan;
    FaultOptions faults;
};

// What the command line has said so far.
struct CommandLine {
    SimOptions options;
    std::optional<LoopbackEndpoint> tcp;        // --tcp
    std::optional<LoopbackEndpoint> modbusTcp;  // --modbus-tcp
    // The list holds as long as --address is not given; the option replaces it whole and does not
    // add to it.
    std::vector<std::uint8_t> addresses{kDefaultAddress};
    MeterArguments common;                       // before the first --for: every device
    std::map<std::uint8_t, MeterArguments> own;  // after "--for A", by A
    std::optional<std::uint8_t> scope;           // A of the latest --for

    // Where a value or fault option goes.
    MeterArguments& Current() { return scope ? own.at(*scope) : common; }
};

// Handlers get the option's own name, for their messages, and its value.
using ValueOption = std::function<void(CommandLine&, std::string_view, std::string_view)>;
using Flag = std::function<void(CommandLine&)>;
using MeterOption = std::function<void(MeterArguments&, std::string_view, std::string_view)>;

// Option names and their handlers. The keys are views of string literals, so they stay valid as
// long as the program runs. Value options and flags are kept apart because ReadArguments registers
// them with CLI11 in different ways.
struct OptionTable {
    std::map<std::string_view, ValueOption> withValue;
    std::map<std::string_view, Flag> flags;
};

// A value or fault option of one device: of the latest --for's, or before any, of all.
ValueOption ForMeter(MeterOption handler) {
    // Current() is asked when the option is met, not when the table is built. That is how one
    // handler serves the common settings at first and the device of the latest --for afterwards.
    return [handler = std::move(handler)](CommandLine& given, std::string_view option,
                                          std::string_view text) {
        handler(given.Current(), option, text);
    };
}

std::string AddressListText(const std::vector<std::uint8_t>& addresses) {
    std::string text;
    for (const std::uint8_t address : addresses) {
        if (!text.empty()) text += ", ";
        text += std::to_string(address);
    }
    return text;
}

std::vector<std::uint8_t> ParseAddressList(std::string_view option, std::string_view text) {
    std::vector<std::uint8_t> addresses;
    while (true) {
        const auto comma = text.find(',');
        const auto address = static_cast<std::uint8_t>(
            ParseInteger(option, text.substr(0, comma), 1, kHighestBusAddress));
        // The numbers are compared, not their spelling, so "1,0x01" is refused as well.
        if (std::ranges::find(addresses, address) != addresses.end()) {
            Fail(option, std::to_string(address) + " is listed twice");
        }
        addresses.push_back(address);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return addresses;
}

// Passes the parser's complaint on as a usage error about the option. Just std::invalid_argument
// is translated; other exceptions go through as they are.
LoopbackEndpoint ParseEndpoint(std::string_view option, std::string_view text) {
    try {
        return ParseLoopbackEndpoint(text);
    } catch (const std::invalid_argument& e) {
        FailQuoted(option, text, e.what());
    }
}

// These handlers do not go through ForMeter: they describe the line as a whole and work the same
// before or after a --for. The exception in kind is --for itself, which decides where later value
// and fault options go.
void AddLineOptions(OptionTable& table) {
    table.withValue.insert({
        {"--tcp", [](CommandLine& given, auto option,
                     auto text) { given.tcp = ParseEndpoint(option, text); }},
        {"--modbus-tcp", [](CommandLine& given, auto option,
                            auto text) { given.modbusTcp = ParseEndpoint(option, text); }},
        {"--link", [](CommandLine& given, auto, auto text) { given.options.link = text; }},
        {"--device", [](CommandLine& given, auto, auto text) { given.options.device = text; }},
        {"--address", [](CommandLine& given, auto option,
                         auto text) { given.addresses = ParseAddressList(option, text); }},
        {"--for",
         [](CommandLine& given, auto option, auto text) {
             const auto address =
                 static_cast<std::uint8_t>(ParseInteger(option, text, 1, kHighestBusAddress));
             // Copied at its first --for, as all before the first --for is known by then.
             given.own.try_emplace(address, given.common);
             // Set once the entry exists, because Current() looks it up with at(), which throws
             // for a missing key. A second --for of the same address returns to its entry with all
             // it has gathered: after "--for 5 --silent --for 7 --for 5 --delay 10" the device at
             // 5 has both faults.
             given.scope = address;
         }},
    });
    table.flags.insert({
        {"--echo", [](CommandLine& given) { given.options.echo = true; }},
    });
}

// Values are parsed and range-checked at once, but writing them is put off: each handler queues a
// writer, and MeterFrom runs the queue over the registers. Of two values for the same field the
// later one wins, yet a bad earlier one is still refused.
void AddValueOptions(OptionTable& table) {
    // Makes the handler for one field, so that the four Float24 options differ in nothing but the
    // field they write.
    auto floatWriter = [](FloatField field) {
        return ForMeter(
            [field](MeterArguments& meter, std::string_view option, std::string_view text) {
                const Float24Bytes value = ParseFloat24(option, text);
                meter.valueWriters.push_back(
                    [field, value](Registers& r) { SetFloatField(r, field, value); });
            });
    };
    table.withValue.insert({
        {"--time", ForMeter([](MeterArguments& meter, auto option, auto text) {
             const auto time = ParseTime(option, text);
             meter.valueWriters.push_back(
                 [time](Registers& r) { SetTime(r, time.first, time.second); });
         })},
        {"--volume", ForMeter([](MeterArguments& meter, auto option, auto text) {
             // The range is that of int32_t itself, so the cast cannot change the value.
             const auto volume =
                 static_cast<std::int32_t>(ParseInteger(option, text, INT32_MIN, INT32_MAX));
             meter.valueWriters.push_back([volume](Registers& r) { SetVolume(r, volume); });
         })},
        {"--flow", floatWriter(FloatField::Flow)},
        {"--temperature", floatWriter(FloatField::Temperature)},
        {"--pressure", floatWriter(FloatField::Pressure)},
        {"--frequency", floatWriter(FloatField::Frequency)},
        {"--registers", ForMeter([](MeterArguments& meter, auto option, auto text) {
             // Kept aside and not queued with the named values. With "--flow 2 --registers ..."
             // the flow is therefore still 2, although the raw registers came later.
             meter.rawRegisters = ParseRegisters(option, text);
         })},
    });
}

void AddFaultOptions(OptionTable& table) {
    // Milliseconds, or a duration with its unit ("0.5s").
    auto pause = [](std::string_view option, std::string_view text) {
        // Text made up of these characters alone is taken as whole milliseconds; x and the letters
        // a to f are there for hexadecimal. So "500" and "0x1F4" are both 500 ms, while "0.5s" and
        // "500ms" contain other characters and are read as durations with a unit.
        if (text.find_first_not_of("0123456789+-xXabcdefABCDEF") == std::string_view::npos) {
            return std::chrono::milliseconds(ParseInteger(option, text, 0, kLongestPauseMs));
        }
        const auto duration = DurationFromText(text, std::nullopt);
        // The same limit as for plain milliseconds: exactly 1m is accepted, anything longer is
        // not.
        if (!duration || *duration > std::chrono::milliseconds(kLongestPauseMs)) {
            FailQuoted(option, text, "is not a duration from 0 to 1m such as 500ms or 2s");
        }
        return *duration;
    };
    table.withValue.insert({
        {"--reply-address", ForMeter([](MeterArguments& meter, auto option, auto text) {
             // Any byte is allowed, not just 1 to 247, as the aim is a wrong address; 0 and 255
             // are useful cases too.
             meter.faults.replyAddress =
                 static_cast<std::uint8_t>(ParseInteger(option, text, 0, 255));
         })},
        {"--reply-function", ForMeter([](MeterArguments& meter, auto option, auto text) {
             meter.faults.replyFunction =
                 static_cast<std::uint8_t>(ParseInteger(option, text, 0, 255));
         })},
        {"--short", ForMeter([](MeterArguments& meter, auto option, auto text) {
             // Up to the longest reply here, the reply's own length once the framing is known.
             meter.faults.shortLength =
                 static_cast<std::size_t>(ParseInteger(option, text, 0, kLongestReply - 1));
         })},
        {"--extra", ForMeter([](MeterArguments& meter, auto option, auto text) {
             // Starts at 1, since leaving the option out already means no extra bytes.
             meter.faults.extraBytes =
                 static_cast<std::size_t>(ParseInteger(option, text, 1, kMostFillerBytes));
         })},
        {"--delay", ForMeter([pause](MeterArguments& meter, auto option, auto text) {
             meter.faults.delay = pause(option, text);
         })},
        {"--spacing", ForMeter([pause](MeterArguments& meter, auto option, auto text) {
             meter.faults.spacing = pause(option, text);
         })},
        {"--snan", ForMeter([](MeterArguments& meter, auto option, auto text) {
             meter.snan = ParseField(option, text);
         })},
        {"--hangup-after", ForMeter([](MeterArguments& meter, auto option, auto text) {
             // Like --short, limited here by the longer of the two replies and by CheckFaults once
             // the framing is known. 0 is a valid cut: the line is hung up without a byte of the
             // reply.
             meter.faults.hangUpAfter =
                 static_cast<std::size_t>(ParseInteger(option, text, 0, kLongestReply - 1));
         })},
        // Noise goes out on opening, before anyone is asked: it belongs to the line.
        {"--noise",
         [](CommandLine& given, auto option, auto text) {
             // The scope is set by the first --for and never cleared, so this refuses --noise
             // anywhere after it.
             if (given.scope) {
                 Fail(option, "is for the whole line, not one device: give it before any --for");
             }
             given.options.noiseBytes =
                 static_cast<std::size_t>(ParseInteger(option, text, 1, kMostFillerBytes));
         }},
    });
    // Flags have no text to pass on, so they do not fit ForMeter and ask Current() themselves.
    // They follow --for in the same way.
    table.flags.insert({
        {"--bad-crc", [](CommandLine& given) { given.Current().faults.badCrc = true; }},
        {"--silent", [](CommandLine& given) { given.Current().faults.silent = true; }},
    });
}

// The request is only noted. Reading goes on and the checks in Finish still run, so --help next to
// a contradictory option ends in UsageError and not in a result with help set.
void AddProgramOptions(OptionTable& table) {
    table.flags.insert({
        {"--help", [](CommandLine& given) { given.options.help = true; }},
        {"--version", [](CommandLine& given) { given.options.version = true; }},
    });
}

// Built on the first call and kept until the program ends. ReadArguments depends on that, as its
// callbacks hold references to the handlers in the table.
const OptionTable& Options() {
    static const OptionTable table = [] {
        OptionTable all;
        AddLineOptions(all);
        AddValueOptions(all);
        AddFaultOptions(all);
        AddProgramOptions(all);
        return all;
    }();
    return table;
}

// "--name value" and "--name=value" alike, by CLI11; flags take no value. Each option is
// handed over as it comes: what follows "--for A" is for the device at A.
void ReadArguments(const std::vector<std::string>& args, CommandLine& given) {
    const OptionTable& table = Options();
    CLI::App app;
    // Called without a name, this removes CLI11's built-in --help. The table brings its own, and
    // registering the same name twice would throw.
    app.set_help_flag();
    // Unknown arguments are collected instead of thrown, so that the check at the end can report
    // the first of them in the wording used for other errors.
    app.allow_extras();
    // Lets an option be repeated, as value and fault options must be with several --for. The
    // defaults are copied into an option when it is added, so this has to come before the loops.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // trigger_on_parse runs the handler as soon as its option is read. Otherwise CLI11 would call
    // the handlers after the whole line, in the order of registration, which here is the
    // alphabetical order of the map: in "--for 5 --flow 2" the flow would be handled before --for
    // and go to every device.
    for (const auto& [name, handler] : table.withValue) {
        app.add_option_function<std::string>(
               std::string(name), [&given, name = name, &handler = handler](
                                      const std::string& text) { handler(given, name, text); })
            ->trigger_on_parse();
    }
    // Disabling the override makes "--silent=false" an error, where CLI11 would otherwise accept a
    // value for the flag. The mismatch is caught below.
    for (const auto& [name, handler] : table.flags) {
        app.add_flag_callback(std::string(name), [&given, &handler = handler] { handler(given); })
            ->disable_flag_override()
            ->trigger_on_parse();
    }
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& error) {
        const std::string message = error.what();
        // "--address: 1 required TEXT missing", "silent was given a disallowed flag override".
        std::string option = message.substr(0, message.find_first_of(": "));
        // The name ends at the first colon or space, and the dashes are put back where CLI11
        // leaves them out. The two messages above thus become "--address: value missing" and
        // "--silent: takes no value". This relies on CLI11's wording, so check it when the library
        // is updated.
        if (!option.starts_with("--")) option.insert(0, "--");
        Fail(option, message.find("flag override") != std::string::npos ? "takes no value"
                                                                        : "value missing");
    }
    // Plain words end up here as well, since no positional arguments are defined.
    if (const std::vector<std::string> extras = app.remaining(); !extras.empty()) {
        Fail(extras.front(), "unknown option (see --help)");
    }
}

// The registers from all that was said about them, and the faults.
MeterOptions MeterFrom(const MeterArguments& given) {
    MeterOptions meter;
    meter.registers = given.rawRegisters.value_or(DefaultRegisters());
    // In the order of the command line, so a repeated option ends with its last value.
    for (const auto& write : given.valueWriters) write(meter.registers);
    // Comes after the writers, so "--snan flow" wins even over a --flow that follows it on the
    // command line.
    if (given.snan) SetFloatField(meter.registers, *given.snan, kSignallingNan);
    meter.faults = given.faults;
    return meter;
}

// The line from --link, --device, --tcp and --modbus-tcp, of which only some go together.
void FinishLine(CommandLine& given) {
    SimOptions& options = given.options;
    if (given.tcp && given.modbusTcp) {
        throw UsageError("--tcp and --modbus-tcp exclude each other: a port speaks one framing");
    }
    if (!options.link.empty() && !options.device.empty()) {
        throw UsageError("--link and --device exclude each other: a device has a fixed path");
    }
    // For the messages inside the next block only: with neither option given it would still say
    // --modbus-tcp.
    const std::string_view tcp = given.tcp ? "--tcp" : "--modbus-tcp";
    if (given.tcp || given.modbusTcp) {
        if (!options.device.empty()) {
            throw UsageError("--device and " + std::string(tcp) +
                             " exclude each other: one line is served, a device or a TCP port");
        }
        if (!options.link.empty()) {
            throw UsageError("--link and " + std::string(tcp) +
                             " exclude each other: a TCP port has no path to link to");
        }
    }
    // From here on both options are one endpoint, and framing alone tells them apart. With neither
    // given it stays empty.
    options.tcp = given.tcp ? given.tcp : given.modbusTcp;
    // Everything below is for Modbus TCP; --tcp keeps the default framing and may be combined with
    // --echo.
    if (!given.modbusTcp) return;
    options.framing = ReaderFraming::ModbusTcp;
    if (options.echo) {
        throw UsageError(
            "--echo and --modbus-tcp exclude each other: no adapter echoes on Modbus TCP (echo "
            "a serial line or --tcp)");
    }
}

// A fault that the framing cannot carry, and a cut beyond the end of its reply.
void CheckFaults(const SimOptions& options, const FaultOptions& faults) {
    const bool modbusTcp = options.framing == ReaderFraming::ModbusTcp;
    if (modbusTcp && faults.badCrc) {
        throw UsageError(
            "--bad-crc and --modbus-tcp exclude each other: Modbus TCP frames carry "
            "no CRC");
    }
    // 24 for RTU and 28 for Modbus TCP, one less than the whole reply. "--short 26" passes its
    // handler but is refused here unless --modbus-tcp was given.
    const long long longest = (modbusTcp ? kModbusTcpReplySize : kReplySize) - 1;
    const auto checkCut = [longest](std::string_view option, std::optional<std::size_t> cut) {
        if (cut && static_cast<long long>(*cut) > longest) {
            Fail(option, std::to_string(*cut) + " is out of range 0 to " + std::to_string(longest));
        }
    };
    checkCut("--short", faults.shortLength);
    checkCut("--hangup-after", faults.hangUpAfter);
}

// The checks across options, and each device from what was said about it.
SimOptions Finish(CommandLine given) {
    SimOptions& options = given.options;
    // Must come before CheckFaults, which reads the framing set here.
    FinishLine(given);
    // Checked at the end: --address may come after the --for that names one of its addresses.
    for (const auto& entry : given.own) {
        // The default list counts too: "--for 5" without --address fails, with the list shown as
        // (1).
        if (std::ranges::find(given.addresses, entry.first) == given.addresses.end()) {
            Fail("--for", std::to_string(entry.first) + " is not in the --address list (" +
                              AddressListText(given.addresses) + ")");
        }
    }
    for (const std::uint8_t address : given.addresses) {
        const auto own = given.own.find(address);
        // A listed address without a --for gets the common settings, which hold what stood before
        // the first --for, because later value and fault options went to a device's own entry.
        options.meters[address] = MeterFrom(own != given.own.end() ? own->second : given.common);
        CheckFaults(options, options.meters[address].faults);
    }
    return options;
}

}  // namespace

// Expects the arguments without the program name, which would be refused as an unknown option.
SimOptions ParseSimOptions(const std::vector<std::string>& args) {
    CommandLine given;
    ReadArguments(args, given);
    return Finish(std::move(given));
}

// The serial settings are inserted from LineSettingsText(), which is why the literal is in two
// pieces. Ranges, defaults and reply lengths are typed out by hand, so a change to a constant
// above has to be repeated here. The text must not contain a closing parenthesis followed directly
// by a double quote, as that ends the raw literal.
std::string UsageText() {
    return R"(Usage: vr52-sim [options]
Stands in for a VR-52 metering device: answers Modbus RTU function 3 requests for the ten
holding registers from 0x0104. Prints the device path or TCP link to open on standard
output (one line, the sign that it is ready), logs each request and its answer on standard
error, and serves until SIGTERM or SIGINT.

Line:
  (default)             create a pseudo-terminal and print its path
  --link PATH           also make PATH a symlink to it and print PATH (kept across hang-ups)
  --device PATH         serve an existing serial device instead ()" +
           LineSettingsText() + R"(, no flow control)
  --tcp [HOST:]PORT     serve the RTU frames on a TCP port instead, as a gateway in
                        transparent mode, and print tcp://HOST:PORT. HOST is on the
                        loopback only: 127.0.0.0/8, [::1] or localhost (default 127.0.0.1);
                        PORT 0 takes a free one. A connection is an opening of the line. One
                        is served at a time: a second is accepted and closed at once
  --modbus-tcp [HOST:]PORT
                        the same, speaking Modbus TCP as a gateway to the devices' RTU bus,
                        and print modbus-tcp://HOST:PORT: a request goes to the device of
                        its unit id, the reply comes back with the request's transaction
                        id. --bad-crc and --echo are refused; the other faults act on the
                        Modbus TCP reply (see --reply-address and --short)
  --echo                every byte the reader sends comes back to it at once, before the
                        reply, as on a two-wire RS-485 adapter that hears itself (not with
                        --modbus-tcp)
  --address N[,N...]    bus addresses to answer at, 1 to 247, each once (default 1); each
                        answers as a device of its own, other addresses get no answer
  Bytes the reader leaves unread when it closes the line are dropped, as by a real port.

Several devices (--address 1,5,17):
  --for N               the value and fault options after it, up to the next --for, are
                        for the device at N only (N from --address); those before the
                        first --for are for every device. --noise is for the whole line and
                        comes before the first --for.

Values (defaults give the reference reply 01 03 14 34 3B 00 12 ... 8B D4 at address 1):
  --time MAJOR:MINOR    operating time, 0..65535 and 0..255 (default 4660:59)
  --volume N            signed 32-bit volume (default 123456)
  --flow X              flow rate (default 0.09999847412109375, the Float24 below 0.1)
  --temperature X       temperature (default -20.25)
  --pressure X          pressure (default 1.5)
  --frequency X         frequency (default 50)
  --registers R0,...,R9 ten registers in hex; named values above are applied on top
  Values are rounded to the nearest Float24; values outside its range are refused.

Faults (several may combine):
  --bad-crc             invert both CRC bytes
  --reply-address N     answer with another address byte (CRC refitted; with --modbus-tcp
                        another unit id)
  --reply-function N    answer with another function byte (CRC refitted)
  --short N             send only the first N bytes of the reply (0..24; with --modbus-tcp
                        of its 29 bytes, 0..28)
  --extra N             append N extra bytes after the reply
  --silent              never answer
  --delay MS            wait MS milliseconds (or 0.5s, 2s) before answering
  --spacing MS          wait MS milliseconds (or 0.5s) between reply bytes
  --noise N             send N noise bytes about 20 ms after each opening of the line
                        (with --device: once, 20 ms after start)
  --snan FIELD          a signalling-NaN Float24 in flow, temperature, pressure or frequency
  --hangup-after N      once: send N bytes of the reply (0..24, as --short), hang up the
                        line 250 ms later (time for the reader to take them), then open a
                        new one and re-point --link; over TCP, close the connection
  Numbers N may be decimal or hexadecimal after 0x.

  --help                show this text
  --version             show the version
Exit status: 0 when stopped by a signal, 1 when the line fails, 2 for a bad command line, 5
when this text or the version could not be written.
)";
}

}  // namespace vr52
