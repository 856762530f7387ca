// The command line: defaults, values by name and as raw registers, faults, several devices
// and what is said of each, refusals. Readings are checked through the protocol's own reply
// decoder.
#include "sim_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "protocol/errors.h"
#include "protocol/read_reply.h"
#include "reference_frames.h"

namespace vr52::test {
namespace {

using test::ExpectOnlyFieldFails;
using test::Float24Field;
using test::kFloat24Fields;
using test::kReferenceRegisters;
using test::ReplyFrom;

// The reply a device at address 1 gives for these registers.
ReadReply ReplyFor(const Registers& registers) {
    const std::vector<std::uint8_t> bytes = ReplyFrom(1, registers);
    ReadReply reply{};
    std::copy_n(bytes.begin(), reply.size(), reply.begin());
    return reply;
}

// The one device at address 1 of a command line without --address.
const MeterOptions& Meter1(const SimOptions& options) {
    // at() throws when there is no device at address 1, so a wrong address ends the test instead
    // of giving an empty device. The reference points into options. Several tests pass a temporary
    // SimOptions, which lives only to the end of that statement, so they hand the registers to
    // ReplyFor there, which copies them, and do not keep the reference.
    return options.meters.at(1);
}

// The test's encoder against the manual's bytes, before the tests lean on it.
TEST(SimOptionsReplyFrom, GivesTheReferenceReply) {
    EXPECT_EQ(ReplyFrom(1, kReferenceRegisters), test::kReferenceReply);
}

TEST(SimOptionsDefaults, AreTheReferenceReading) {
    const SimOptions options = ParseSimOptions({});
    ASSERT_EQ(options.meters.size(), 1U);
    EXPECT_EQ(Meter1(options).registers, kReferenceRegisters);
    EXPECT_TRUE(options.link.empty());
    EXPECT_TRUE(options.device.empty());
    EXPECT_FALSE(options.help);
    EXPECT_FALSE(Meter1(options).faults.silent);
    EXPECT_EQ(options.noiseBytes, 0U);
}

TEST(SimOptionsValues, DecodeToWhatWasGiven) {
    // -2 starts with a dash but follows --volume, so it is a value and not an option. The numbers
    // here can be held exactly in a Float24, which allows comparing for equality: 90.03515625 is
    // 90 + 9/256 and needs 15 significant bits.
    const SimOptions options =
        ParseSimOptions({"--time", "1234:5", "--volume", "-2", "--flow", "12", "--temperature",
                         "-90.03515625", "--pressure=1", "--frequency", "0"});
    const MeterReading reading = DecodeReading(ReplyFor(Meter1(options).registers));
    EXPECT_EQ(reading.timeMajor, 1234);
    EXPECT_EQ(reading.timeMinor, 5);
    EXPECT_EQ(reading.volume, -2);
    EXPECT_EQ(reading.flowRate, 12.0F);
    EXPECT_EQ(reading.temperature, -90.03515625F);
    EXPECT_EQ(reading.pressure, 1.0F);
    EXPECT_EQ(reading.frequency, 0.0F);
}

// Byte positions from the manual's reply table.
TEST(SimOptionsValues, LandOnTheirReplyBytes) {
    {
        // Register n starts at reply byte 3 + 2n, high byte first, so volume begins at byte 7. -2
        // is FFFFFFFE; with the low word first its bytes are FF FE FF FF.
        const ReadReply reply = ReplyFor(Meter1(ParseSimOptions({"--volume", "-2"})).registers);
        EXPECT_EQ(reply[7], 0xFF);
        EXPECT_EQ(reply[8], 0xFE);
        EXPECT_EQ(reply[9], 0xFF);
        EXPECT_EQ(reply[10], 0xFF);
    }
    {
        // The lowest volume is 80000000. Only one byte is not 0, and it lands at byte 9, the high
        // byte of the second word, so swapped words or swapped bytes would show.
        const ReadReply reply =
            ReplyFor(Meter1(ParseSimOptions({"--volume", "-2147483648"})).registers);
        EXPECT_EQ((std::array<std::uint8_t, 4>{reply[7], reply[8], reply[9], reply[10]}),
                  (std::array<std::uint8_t, 4>{0x00, 0x00, 0x80, 0x00}));
    }
    {
        const ReadReply reply =
            ReplyFor(Meter1(ParseSimOptions({"--time", "65535:255"})).registers);
        // The major time is split: its low byte is at 3 and its high byte at 6, with the minor
        // time at 4 in between. In the reference, 4660 is 0x1234 and the registers 343B, 0012 put
        // 34 at byte 3 and 12 at byte 6.
        EXPECT_EQ(reply[3], 0xFF);
        EXPECT_EQ(reply[6], 0xFF);
        EXPECT_EQ(reply[4], 0xFF);
    }
}

TEST(SimOptionsValues, RoundToTheNearestFloat24) {
    const MeterReading reading =
        DecodeReading(ReplyFor(Meter1(ParseSimOptions({"--flow", "0.1"})).registers));
    // 3D CC CD: (1 + 0x4CCD00 / 2^23) / 16, the Float24 nearest to 0.1.
    EXPECT_EQ(reading.flowRate, 0.10000038146972656F);
}

TEST(SimOptionsRegisters, AreTakenAsGivenAndNamedValuesGoOnTop) {
    // Ten registers in hex, in register order. They hold the reference reading: E240 and 0001, low
    // word first, make the volume 0001E240, which is 123456.
    const SimOptions raw =
        ParseSimOptions({"--registers", "343B,0012,E240,0001,4CCC,007B,83A2,4000,007F,8448"});
    EXPECT_EQ(Meter1(raw).registers, kReferenceRegisters);

    // Fewer than four digits and small letters are fine; each item is read as a number, so 1 is
    // 0001.
    const SimOptions lower = ParseSimOptions({"--registers", "1,22,333,4444,a,b,c,d,e,f"});
    EXPECT_EQ(Meter1(lower).registers,
              (Registers{0x1, 0x22, 0x333, 0x4444, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF}));

    // Temperature lives in the high byte of register 5 and all of register 6.
    const SimOptions mixed = ParseSimOptions({"--temperature", "12", "--registers",
                                              "0000,0000,0000,0000,0000,FFFF,FFFF,0000,0000,0000"});
    // --temperature comes first on the line and still wins over --registers, so the order does not
    // matter. 12 is 1.5 x 2^3: exponent byte 127 + 3 = 0x82, then 40 00 for sign and fraction. 82
    // 40 fills register 6 and the last 00 the high byte of register 5. The low byte of register 5
    // belongs to the flow rate and must keep its FF.
    Registers expected{0, 0, 0, 0, 0, 0x00FF, 0x8240, 0, 0, 0};
    EXPECT_EQ(Meter1(mixed).registers, expected);
}

TEST(SimOptionsSnan, SpoilsOnlyTheChosenField) {
    for (const Float24Field& chosen : kFloat24Fields) {
        SCOPED_TRACE(chosen.name);
        const ReadReply reply =
            ReplyFor(Meter1(ParseSimOptions({"--snan", chosen.name})).registers);
        // Time and volume are integers, which have no NaN, and must keep the reference values 4660
        // (0x1234) and 123456.
        EXPECT_EQ(DecodeTimeMajor(reply), 4660);
        EXPECT_EQ(DecodeVolume(reply), 123456);
        ExpectOnlyFieldFails(reply, chosen);
    }
}

TEST(SimOptionsFaults, AreRecorded) {
    const SimOptions options = ParseSimOptions({"--bad-crc",
                                                "--reply-address",
                                                "2",
                                                "--reply-function",
                                                "0x83",
                                                "--short",
                                                "24",
                                                "--extra",
                                                "3",
                                                "--silent",
                                                "--delay",
                                                "150",
                                                "--spacing",
                                                "5",
                                                "--noise",
                                                "4",
                                                "--hangup-after",
                                                "0",
                                                "--address",
                                                "247",
                                                "--link",
                                                "a/b"});
    ASSERT_EQ(options.meters.size(), 1U);
    // The faults belong to the device, so they are looked up under its address, 247, the highest
    // allowed. silent is recorded beside the others without clearing them; that it overrides them
    // is settled later, in PlanReply.
    const FaultOptions& f = options.meters.at(247).faults;
    EXPECT_TRUE(f.badCrc);
    EXPECT_EQ(f.replyAddress, 2);
    EXPECT_EQ(f.replyFunction, 0x83);
    EXPECT_EQ(f.shortLength, 24U);
    EXPECT_EQ(f.extraBytes, 3U);
    EXPECT_TRUE(f.silent);
    EXPECT_EQ(f.delay.count(), 150);
    EXPECT_EQ(f.spacing.count(), 5);
    // noiseBytes sits in the options and not in the faults because noise is for the whole line.
    EXPECT_EQ(options.noiseBytes, 4U);
    EXPECT_EQ(f.hangUpAfter, 0U);
    EXPECT_EQ(options.link, "a/b");

    // Pauses also as durations with their unit, and every option also as --name=value.
    const SimOptions withUnits =
        ParseSimOptions({"--delay=0.5s", "--spacing", "20ms", "--reply-address=3"});
    const FaultOptions& units = withUnits.meters.at(1).faults;
    // A number without a unit is milliseconds, as with 150 above; with a unit it is converted, so
    // 0.5s is 500.
    EXPECT_EQ(units.delay.count(), 500);
    EXPECT_EQ(units.spacing.count(), 20);
    EXPECT_EQ(units.replyAddress, 3);
}

// Several devices on one line, each from the options before the first --for and then those
// after its own --for. Registers are written out from the reply table: volume in registers
// 2 and 3 (low word first), time in 0 and the low byte of 1, a Float24 over a register and
// the low byte of the next.
TEST(SimOptionsSeveralDevices, EachGetsTheOptionsForAllAndItsOwn) {
    using namespace std::chrono_literals;
    auto with = [](std::initializer_list<std::pair<std::size_t, std::uint16_t>> changes) {
        Registers registers = kReferenceRegisters;
        for (const auto& [at, value] : changes) registers[at] = value;
        return registers;
    };
    const Registers reference = kReferenceRegisters;
    // 500 is 0x01F4 in the low word. Register 3 must be cleared as well: the reference has 0001
    // there, which would make the volume 65536 + 500.
    const Registers volume500 = with({{2, 0x01F4}, {3, 0x0000}});
    const Registers volume7 = with({{2, 0x0007}, {3, 0x0000}});
    // A signalling NaN has all exponent bits set, the top fraction bit clear and some other
    // fraction bit set: FF, then 00 01. The exponent goes in the low byte of register 5; its high
    // byte belongs to the temperature and stays 00.
    const Registers flowSnan = with({{4, 0x0001}, {5, 0x00FF}});
    const Registers pressureSnan = with({{7, 0x0001}, {8, 0x00FF}});
    struct Meter {
        std::uint8_t address;
        Registers registers;
        FaultOptions faults;
    };
    // Each case lists the whole expected state of each device. For example, --volume 7 --delay 10
    // before --for 5 --delay 20 --extra 2 gives both devices volume 7, leaves device 1 at 10 ms
    // and gives device 5 20 ms and two extra bytes. --snan for one device replaces the one for
    // all, so device 5 gets its pressure spoiled and keeps the reference flow.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<Meter> meters;
        std::size_t noise = 0;
    } cases[] = {
        {"one address, as ever", {"--address", "7"}, {{7, reference, {}}}},
        {"a list, in any order, hex too",
         {"--address", "17,0x05,1"},
         {{1, reference, {}}, {5, reference, {}}, {17, reference, {}}}},
        {"each --for up to the next",
         {"--address", "1,5,17", "--for", "5", "--volume", "500", "--bad-crc", "--for", "17",
          "--silent"},
         {{1, reference, {}}, {5, volume500, {.badCrc = true}}, {17, reference, {.silent = true}}}},
        {"before the first --for for all, a device's own on top",
         {"--address", "1,5", "--volume", "7", "--delay", "10", "--for", "5", "--delay", "20",
          "--extra", "2"},
         {{1, volume7, {.delay = 10ms}}, {5, volume7, {.extraBytes = 2, .delay = 20ms}}}},
        {"the named values for all go over a device's raw registers",
         {"--address", "1,5", "--time", "1:2", "--for", "5", "--registers", "0,0,0,0,0,0,0,0,0,0"},
         {{1, with({{0, 0x0102}, {1, 0x0000}}), {}}, {5, {0x0102, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}}}},
        {"a device's --snan instead of the one for all",
         {"--address", "1,5", "--snan", "flow", "--for", "5", "--snan", "pressure"},
         {{1, flowSnan, {}}, {5, pressureSnan, {}}}},
        {"a device named again goes on where it was",
         {"--address", "1,5", "--for", "5", "--volume", "500", "--for", "1", "--silent", "--for",
          "5", "--bad-crc"},
         {{1, reference, {.silent = true}}, {5, volume500, {.badCrc = true}}}},
        {"line options anywhere, noise before any --for",
         {"--noise", "3", "--for", "5", "--short", "3", "--hangup-after", "4", "--address", "5,6"},
         {{5, reference, {.shortLength = 3, .hangUpAfter = 4}}, {6, reference, {}}},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SimOptions options = ParseSimOptions(c.args);
        // The loop below looks only at the expected devices, so the count is what catches an extra
        // one.
        ASSERT_EQ(options.meters.size(), c.meters.size());
        for (const Meter& meter : c.meters) {
            SCOPED_TRACE(static_cast<int>(meter.address));
            ASSERT_TRUE(options.meters.contains(meter.address));
            EXPECT_EQ(options.meters.at(meter.address).registers, meter.registers);
            // Compares the options as a whole, so a fault that leaks over from another device's
            // part of the line fails the case.
            EXPECT_TRUE(options.meters.at(meter.address).faults == meter.faults);
        }
        EXPECT_EQ(options.noiseBytes, c.noise);
    }
}

// The line that the reader opens: a terminal by default, a TCP port with --tcp or
// --modbus-tcp, and the echo on any line but Modbus TCP.
TEST(SimOptionsLine, TcpPortsFramingAndEcho) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::optional<LoopbackEndpoint> tcp;
        ReaderFraming framing;
        bool echo;
    } cases[] = {
        {"a pseudo-terminal", {}, std::nullopt, ReaderFraming::Rtu, false},
        {"echo on a pseudo-terminal", {"--echo"}, std::nullopt, ReaderFraming::Rtu, true},
        {"echo on a device",
         {"--device", "/dev/null", "--echo"},
         std::nullopt,
         ReaderFraming::Rtu,
         true},
        {"a transparent gateway",
         {"--tcp", "5020"},
         LoopbackEndpoint{"127.0.0.1", 5020},
         ReaderFraming::Rtu,
         false},
        {"one that echoes",
         {"--echo", "--tcp=[::1]:0"},
         LoopbackEndpoint{"::1", 0},
         ReaderFraming::Rtu,
         true},
        {"a Modbus TCP gateway",
         {"--modbus-tcp", "localhost:0"},
         LoopbackEndpoint{"127.0.0.1", 0},
         ReaderFraming::ModbusTcp,
         false},
        {"the last --tcp counts",
         {"--tcp", "1", "--tcp", "2"},
         LoopbackEndpoint{"127.0.0.1", 2},
         ReaderFraming::Rtu,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SimOptions options = ParseSimOptions(c.args);
        EXPECT_EQ(options.tcp, c.tcp);
        EXPECT_EQ(options.framing, c.framing);
        EXPECT_EQ(options.echo, c.echo);
    }
}

// A Modbus TCP reply is 29 bytes long, an RTU reply 25: a cut may go to the last byte of the
// line's own reply, not beyond.
TEST(SimOptionsLine, CutsGoUpToTheLastByteOfTheLinesReply) {
    // --modbus-tcp comes after the cuts, so their range can only be checked once the whole line
    // has been read. Checked on the spot, 28 would be refused against the RTU limit of 24. 0x1C is
    // 28 too.
    const SimOptions modbusTcp =
        ParseSimOptions({"--short", "28", "--hangup-after=0x1C", "--modbus-tcp", "0"});
    EXPECT_EQ(modbusTcp.meters.at(1).faults.shortLength, 28U);
    EXPECT_EQ(modbusTcp.meters.at(1).faults.hangUpAfter, 28U);
    // A port opened with --tcp still speaks RTU, so its last allowed cut is 24 and not 28.
    const SimOptions tcp = ParseSimOptions({"--tcp", "0", "--short", "24"});
    EXPECT_EQ(tcp.meters.at(1).faults.shortLength, 24U);
}

TEST(SimOptionsRefused, NameTheOptionAndTheReason) {
    // The whole message is compared, so a change of wording must be made here too. Addresses are
    // compared as numbers, so 5,0x05 is a repeat and is reported as 5. An empty item, as in 1,,5
    // or after a final comma, is an error and not skipped. --for is checked against the last
    // --address, wherever it stands. 1e39 exceeds the largest float, about 3.4e38, and 1e-50 would
    // round to 0, so both are refused rather than turned into infinity or zero.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "--bogus: unknown option (see --help)"},
        {{"--address"}, "--address: value missing"},
        {{"--address", "0"}, "--address: 0 is out of range 1 to 247"},
        {{"--address", "248"}, "--address: 248 is out of range 1 to 247"},
        {{"--address", "1x"}, "--address: '1x' is not an integer"},
        {{"--address", "1,5,1"}, "--address: 1 is listed twice"},
        {{"--address", "5,0x05"}, "--address: 5 is listed twice"},
        {{"--address", "1,248"}, "--address: 248 is out of range 1 to 247"},
        {{"--address", "1,,5"}, "--address: '' is not an integer"},
        {{"--address", "1,"}, "--address: '' is not an integer"},
        {{"--for", "5"}, "--for: 5 is not in the --address list (1)"},
        {{"--address", "1,17", "--for", "5", "--silent"},
         "--for: 5 is not in the --address list (1, 17)"},
        // The last --address is the list.
        {{"--address", "5", "--for", "5", "--address", "6,7"},
         "--for: 5 is not in the --address list (6, 7)"},
        {{"--for", "0"}, "--for: 0 is out of range 1 to 247"},
        {{"--for"}, "--for: value missing"},
        {{"--address", "1,5", "--for", "5", "--noise", "3"},
         "--noise: is for the whole line, not one device: give it before any --for"},
        {{"--time", "4660"}, "--time: '4660' is not MAJOR:MINOR"},
        {{"--time", "65536:0"}, "--time: 65536 is out of range 0 to 65535"},
        {{"--time", "1:256"}, "--time: 256 is out of range 0 to 255"},
        {{"--volume", "2147483648"},
         "--volume: 2147483648 is out of range -2147483648 to 2147483647"},
        {{"--flow", "nan"}, "--flow: nan is not a finite number"},
        {{"--flow", "1e39"}, "--flow: 1e39 is too large for a Float24"},
        {{"--pressure", "1e-50"}, "--pressure: 1e-50 is too small for a Float24"},
        {{"--temperature", "1,5"}, "--temperature: '1,5' is not a number"},
        {{"--frequency", ""}, "--frequency: '' is not a number"},
        {{"--registers", "1,2,3"}, "--registers: ten registers needed, 3 given"},
        {{"--registers", "1,2,3,4,5,6,7,8,9,A,B"}, "--registers: more than ten registers"},
        {{"--registers", "1,2,3,4,5,6,7,8,9,10000"},
         "--registers: '10000' is not a register of 1 to 4 hex digits"},
        {{"--registers", "1,2,3,4,,6,7,8,9,A"},
         "--registers: '' is not a register of 1 to 4 hex digits"},
        {{"--snan", "volume"}, "--snan: 'volume' is not flow, temperature, pressure or frequency"},
        {{"--short", "25"}, "--short: 25 is out of range 0 to 24"},
        {{"--hangup-after", "25"}, "--hangup-after: 25 is out of range 0 to 24"},
        {{"--delay", "-1"}, "--delay: -1 is out of range 0 to 60000"},
        {{"--delay", "2m"}, "--delay: '2m' is not a duration from 0 to 1m such as 500ms or 2s"},
        {{"--spacing=0.5ms"},
         "--spacing: '0.5ms' is not a duration from 0 to 1m such as 500ms or 2s"},
        {{"--reply-address", "256"}, "--reply-address: 256 is out of range 0 to 255"},
        {{"--noise", "0"}, "--noise: 0 is out of range 1 to 4096"},
        {{"--silent=1"}, "--silent: takes no value"},
        {{"--link", "x", "--device", "y"},
         "--link and --device exclude each other: a device has a fixed path"},
        {{"--tcp", "192.168.1.10:502"},
         "--tcp: '192.168.1.10:502' is not on the loopback (127.0.0.0/8, [::1] or localhost): "
         "the simulator serves this machine only"},
        {{"--modbus-tcp=0.0.0.0:502"},
         "--modbus-tcp: '0.0.0.0:502' is not on the loopback (127.0.0.0/8, [::1] or "
         "localhost): the simulator serves this machine only"},
        {{"--tcp", "70000"}, "--tcp: '70000' has a port out of range 0 to 65535"},
        {{"--tcp"}, "--tcp: value missing"},
        {{"--tcp", "1", "--modbus-tcp", "2"},
         "--tcp and --modbus-tcp exclude each other: a port speaks one framing"},
        {{"--tcp", "1", "--device", "/dev/ttyUSB0"},
         "--device and --tcp exclude each other: one line is served, a device or a TCP port"},
        {{"--link", "x", "--modbus-tcp", "1"},
         "--link and --modbus-tcp exclude each other: a TCP port has no path to link to"},
        {{"--modbus-tcp", "0", "--echo"},
         "--echo and --modbus-tcp exclude each other: no adapter echoes on Modbus TCP (echo a "
         "serial line or --tcp)"},
        {{"--echo=1"}, "--echo: takes no value"},
        {{"--bad-crc", "--modbus-tcp", "0"},
         "--bad-crc and --modbus-tcp exclude each other: Modbus TCP frames carry no CRC"},
        // Also when only one device has it.
        {{"--modbus-tcp", "0", "--address", "1,5", "--for", "5", "--bad-crc"},
         "--bad-crc and --modbus-tcp exclude each other: Modbus TCP frames carry no CRC"},
        {{"--modbus-tcp", "0", "--short", "29"}, "--short: 29 is out of range 0 to 28"},
        {{"--tcp", "0", "--short", "25"}, "--short: 25 is out of range 0 to 24"},
        {{"--hangup-after", "28"}, "--hangup-after: 28 is out of range 0 to 24"},
        {{"--modbus-tcp", "0", "--hangup-after", "29"},
         "--hangup-after: 29 is out of range 0 to 28"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            ParseSimOptions(c.args);
            // Reached only when nothing was thrown. ADD_FAILURE notes the failure and goes on, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            // Only a UsageError is caught, so any other exception fails the test. EXPECT_STREQ
            // compares the text; EXPECT_EQ would compare two pointers.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace vr52::test
