// Several devices on one simulated line (--address with a list, --for), spoken to over the
// simulator's pseudo-terminal by a raw client, as a scan of the bus will. Expected frames are
// built from the reply table (ReplyFrom) and the protocol's CRC, never taken from the simulator.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "line_client.h"
#include "protocol/crc16.h"
#include "protocol/read_request.h"
#include "reference_frames.h"
#include "support/frame_text.h"
#include "support/sim_process.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;
using Registers = std::array<std::uint16_t, 10>;

Registers With(Registers registers,
               std::initializer_list<std::pair<std::size_t, std::uint16_t>> changes) {
    for (const auto& [at, value] : changes) registers[at] = value;
    return registers;
}

Bytes WithCrcInverted(Bytes frame) {
    frame[frame.size() - 2] ^= 0xFF;
    frame[frame.size() - 1] ^= 0xFF;
    return frame;
}

// The log's line for a request, as the client wrote it.
std::string RequestLog(std::uint8_t address) {
    return "request " + test::FrameText(RequestFor(address)) + " for address " +
           std::to_string(address) + "\n";
}

TEST(Vr52SimDevices, EachAddressAnswersWithItsOwnValuesAndFaults) {
    SimProcess sim({"--address", "1,5,17,247", "--time", "1:2", "--for", "5", "--volume", "500",
                    "--bad-crc", "--for", "17", "--silent", "--for", "247", "--temperature", "12",
                    "--reply-address", "9"});
    // Time 1:2 for all: minor in the low byte of register 0, major over its high byte and the
    // low byte of register 1. Volume 500 in registers 2 and 3, low word first. Temperature 12
    // (Float24 00 40 82) over the high byte of register 5 and all of register 6.
    const Registers common = With(kReferenceRegisters, {{0, 0x0102}, {1, 0x0000}});
    const Registers volume500 = With(common, {{2, 0x01F4}, {3, 0x0000}});
    const Registers temperature12 = With(common, {{5, 0x007B}, {6, 0x8240}});
    const struct {
        std::uint8_t address;
        Bytes reply;  // empty: none
        std::string log;
    } rows[] = {
        {5, WithCrcInverted(ReplyFrom(5, volume500)), "(bad CRC) from address 5\n"},
        {1, ReplyFrom(1, common), "(honest) from address 1\n"},
        {17, {}, "no reply (silent) from address 17, libmodbus answered 11 03 14"},
        // Answered with address byte 9, its CRC fitted to it.
        {247, ReplyFrom(9, temperature12), "(reply address 9) from address 247\n"},
        {1, ReplyFrom(1, common), "(honest) from address 1\n"},
        {17, {}, "no reply (silent) from address 17"},
        {5, WithCrcInverted(ReplyFrom(5, volume500)), "(bad CRC) from address 5\n"},
    };
    EXPECT_TRUE(sim.WaitForLog(" at addresses 1, 5, 17, 247\n")) << sim.Log();
    LineClient client(sim.DevicePath());
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.address));
        const std::size_t mark = sim.LogSize();
        client.Write(RequestFor(row.address));
        if (!row.reply.empty()) {
            EXPECT_EQ(client.Read(row.reply.size()), row.reply);
        }
        ASSERT_TRUE(sim.WaitForLog(RequestLog(row.address), mark)) << sim.Log();
        ASSERT_TRUE(sim.WaitForLog(row.log, mark)) << sim.Log();
        // Nothing for the silent one; the next row's exact reply shows that none came later.
        if (row.reply.empty()) {
            EXPECT_TRUE(client.ReadFor(100ms).empty());
        }
    }
    EXPECT_TRUE(client.ReadFor(100ms).empty());
}

// The follow-up request for a device shows that nothing was sent for the one before.
TEST(Vr52SimDevices, OtherAddressesGetNoAnswer) {
    SimProcess sim({"--address", "1,5,17"});
    LineClient client(sim.DevicePath());
    const std::size_t unlisted[] = {2, 4, 6, 16, 18, 247};
    for (const std::size_t address : unlisted) {
        SCOPED_TRACE(address);
        const std::size_t mark = sim.LogSize();
        client.Write(RequestFor(static_cast<std::uint8_t>(address)));
        ASSERT_TRUE(sim.WaitForLog("no reply: request for address " + std::to_string(address) +
                                       ", the devices are 1, 5, 17\n",
                                   mark))
            << sim.Log();
        client.Write(RequestFor(5));
        EXPECT_EQ(client.Read(25), ReplyFrom(5, kReferenceRegisters));
    }
    // Every device hears a broadcast, and libmodbus answers none.
    const std::size_t mark = sim.LogSize();
    client.Write(RequestFor(0));
    EXPECT_TRUE(sim.WaitForLogTimes("no reply: broadcast request", 3, mark)) << sim.Log();
    client.Write(RequestFor(17));
    EXPECT_EQ(client.Read(25), ReplyFrom(17, kReferenceRegisters));
    EXPECT_TRUE(client.ReadFor(100ms).empty());
}

// The new line's path, from the log line that announces it.
std::string NewLine(const SimProcess& sim, std::size_t from) {
    if (!sim.WaitForLog("line hung up: ", from)) return {};
    const std::string log = sim.Log();
    const std::size_t start = log.find("new line ", log.find("line hung up: ", from)) + 9;
    return log.substr(start, log.find('\n', start) - start);
}

// A hang-up is a fault of one device's reply: each device with it hangs up once, on its first.
TEST(Vr52SimDevices, EachDeviceHangsUpOnceOnItsFirstReply) {
    SimProcess sim({"--address", "1,2", "--hangup-after", "0"});
    std::string path = sim.DevicePath();
    for (const std::uint8_t address : {std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(static_cast<int>(address));
        const std::size_t mark = sim.LogSize();
        {
            LineClient client(path);
            client.Write(RequestFor(address));
            EXPECT_TRUE(client.Read(25).empty());
            EXPECT_TRUE(client.LineGone());
        }
        EXPECT_TRUE(sim.WaitForLog(
            "(hang-up after 0 bytes) from address " + std::to_string(address) + "\n", mark))
            << sim.Log();
        path = NewLine(sim, mark);
        ASSERT_FALSE(path.empty()) << sim.Log();
    }
    LineClient client(path);
    for (const std::uint8_t address : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{1}}) {
        client.Write(RequestFor(address));
        EXPECT_EQ(client.Read(25), ReplyFrom(address, kReferenceRegisters));
    }
    EXPECT_FALSE(client.LineGone());
}

}  // namespace
}  // namespace vr52::test
