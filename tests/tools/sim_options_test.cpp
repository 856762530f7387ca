// The command line: defaults, values by name and as raw registers, faults, refusals.
// Readings are checked through the protocol's own reply decoder.
#include "sim_options.h"

#include <gtest/gtest.h>

#include <cmath>

#include "protocol/crc16.h"
#include "protocol/errors.h"
#include "protocol/read_reply.h"
#include "reference_frames.h"

namespace vr52 {
namespace {

using test::ExpectOnlyFieldFails;
using test::Float24Field;
using test::kFloat24Fields;
using test::kReferenceRegisters;

// The reply a device at address 1 gives for these registers: high byte first, CRC low first.
ReadReply ReplyFor(const Registers& registers) {
    ReadReply reply{};
    reply[0] = 0x01;
    reply[1] = 0x03;
    reply[2] = 20;
    for (std::size_t k = 0; k < registers.size(); ++k) {
        reply[3 + 2 * k] = static_cast<std::uint8_t>(registers[k] >> 8);
        reply[4 + 2 * k] = static_cast<std::uint8_t>(registers[k] & 0xFF);
    }
    const std::uint16_t crc = Crc16(reply.data(), 23);
    reply[23] = static_cast<std::uint8_t>(crc & 0xFF);
    reply[24] = static_cast<std::uint8_t>(crc >> 8);
    return reply;
}

TEST(SimOptionsDefaults, AreTheReferenceReading) {
    const SimOptions options = ParseSimOptions({});
    EXPECT_EQ(options.registers, kReferenceRegisters);
    EXPECT_EQ(options.address, 1);
    EXPECT_TRUE(options.link.empty());
    EXPECT_TRUE(options.device.empty());
    EXPECT_FALSE(options.help);
    EXPECT_FALSE(options.faults.silent);
}

TEST(SimOptionsValues, DecodeToWhatWasGiven) {
    const SimOptions options =
        ParseSimOptions({"--time", "1234:5", "--volume", "-2", "--flow", "12", "--temperature",
                         "-90.03515625", "--pressure=1", "--frequency", "0"});
    const MeterReading reading = DecodeReading(ReplyFor(options.registers));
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
        const ReadReply reply = ReplyFor(ParseSimOptions({"--volume", "-2"}).registers);
        EXPECT_EQ(reply[7], 0xFF);
        EXPECT_EQ(reply[8], 0xFE);
        EXPECT_EQ(reply[9], 0xFF);
        EXPECT_EQ(reply[10], 0xFF);
    }
    {
        const ReadReply reply = ReplyFor(ParseSimOptions({"--volume", "-2147483648"}).registers);
        EXPECT_EQ((std::array<std::uint8_t, 4>{reply[7], reply[8], reply[9], reply[10]}),
                  (std::array<std::uint8_t, 4>{0x00, 0x00, 0x80, 0x00}));
    }
    {
        const ReadReply reply = ReplyFor(ParseSimOptions({"--time", "65535:255"}).registers);
        EXPECT_EQ(reply[3], 0xFF);
        EXPECT_EQ(reply[6], 0xFF);
        EXPECT_EQ(reply[4], 0xFF);
    }
}

TEST(SimOptionsValues, RoundToTheNearestFloat24) {
    const MeterReading reading =
        DecodeReading(ReplyFor(ParseSimOptions({"--flow", "0.1"}).registers));
    // 3D CC CD: (1 + 0x4CCD00 / 2^23) / 16, the Float24 nearest to 0.1.
    EXPECT_EQ(reading.flowRate, 0.10000038146972656F);
}

TEST(SimOptionsRegisters, AreTakenAsGivenAndNamedValuesGoOnTop) {
    const SimOptions raw =
        ParseSimOptions({"--registers", "343B,0012,E240,0001,4CCC,007B,83A2,4000,007F,8448"});
    EXPECT_EQ(raw.registers, kReferenceRegisters);

    const SimOptions lower = ParseSimOptions({"--registers", "1,22,333,4444,a,b,c,d,e,f"});
    EXPECT_EQ(lower.registers, (Registers{0x1, 0x22, 0x333, 0x4444, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF}));

    // Temperature lives in the high byte of register 5 and all of register 6.
    const SimOptions mixed = ParseSimOptions({"--temperature", "12", "--registers",
                                              "0000,0000,0000,0000,0000,FFFF,FFFF,0000,0000,0000"});
    Registers expected{0, 0, 0, 0, 0, 0x00FF, 0x8240, 0, 0, 0};
    EXPECT_EQ(mixed.registers, expected);
}

TEST(SimOptionsSnan, SpoilsOnlyTheChosenField) {
    for (const Float24Field& chosen : kFloat24Fields) {
        SCOPED_TRACE(chosen.name);
        const ReadReply reply = ReplyFor(ParseSimOptions({"--snan", chosen.name}).registers);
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
    const FaultOptions& f = options.faults;
    EXPECT_TRUE(f.badCrc);
    EXPECT_EQ(f.replyAddress, 2);
    EXPECT_EQ(f.replyFunction, 0x83);
    EXPECT_EQ(f.shortLength, 24U);
    EXPECT_EQ(f.extraBytes, 3U);
    EXPECT_TRUE(f.silent);
    EXPECT_EQ(f.delay.count(), 150);
    EXPECT_EQ(f.spacing.count(), 5);
    EXPECT_EQ(f.noiseBytes, 4U);
    EXPECT_EQ(f.hangUpAfter, 0U);
    EXPECT_EQ(options.address, 247);
    EXPECT_EQ(options.link, "a/b");
}

TEST(SimOptionsRefused, NameTheOptionAndTheReason) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "--bogus: unknown option (see --help)"},
        {{"--address"}, "--address: value missing"},
        {{"--address", "0"}, "--address: 0 is out of range 1 to 247"},
        {{"--address", "248"}, "--address: 248 is out of range 1 to 247"},
        {{"--address", "1x"}, "--address: '1x' is not an integer"},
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
        {{"--reply-address", "256"}, "--reply-address: 256 is out of range 0 to 255"},
        {{"--noise", "0"}, "--noise: 0 is out of range 1 to 4096"},
        {{"--silent=1"}, "--silent: takes no value"},
        {{"--link", "x", "--device", "y"},
         "--link and --device exclude each other: a device has a fixed path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            ParseSimOptions(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace vr52
