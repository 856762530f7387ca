// The simulator as a gateway on a loopback TCP port: the RTU frames themselves (--tcp, a
// gateway in transparent mode) or Modbus TCP (--modbus-tcp), spoken to over a real socket by
// a raw client, as a reader's link will. Expected frames are the manual's worked example and
// frames built by hand from the MBAP rules (reference_frames.h), never the simulator's output.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "protocol/read_request.h"
#include "reference_frames.h"
#include "support/frame_text.h"
#include "support/sim_process.h"
#include "tcp_client.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;
using Registers = std::array<std::uint16_t, 10>;

Bytes Prefix(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(count));
}

// The worked example over Modbus TCP, byte by byte: transaction 0x2A5C, protocol 0, length 6
// (unit id and the PDU 03 01 04 00 0A), unit 1; the reply with the same transaction, length 23
// (unit, function, byte count, the 20 data bytes of the RTU reply), no CRC.
const Bytes kWorkedModbusTcpRequest{0x2A, 0x5C, 0x00, 0x00, 0x00, 0x06,
                                    0x01, 0x03, 0x01, 0x04, 0x00, 0x0A};
const Bytes kWorkedModbusTcpReply = Joined({0x2A, 0x5C, 0x00, 0x00, 0x00, 0x17, 0x01, 0x03, 0x14},
                                           Bytes(kWorkedReply.begin() + 3, kWorkedReply.end() - 2));

// One way to reach the devices over TCP: its option, the link it prints, and a request and
// its reply for a device, by the frames' own rules.
struct Gateway {
    const char* name;
    const char* option;
    const char* scheme;
    std::function<Bytes(std::uint8_t unit, std::uint16_t transaction)> request;
    std::function<Bytes(std::uint8_t unit, std::uint16_t transaction, const Registers&)> reply;
};

void PrintTo(const Gateway& gateway, std::ostream* out) {
    *out << gateway.name;
}

const Gateway kGateways[] = {
    {"Transparent", "--tcp", "tcp",
     [](std::uint8_t unit, std::uint16_t) { return RequestFor(unit); },
     [](std::uint8_t unit, std::uint16_t, const Registers& registers) {
         return ReplyFrom(unit, registers);
     }},
    {"ModbusTcp", "--modbus-tcp", "modbus-tcp",
     [](std::uint8_t unit, std::uint16_t transaction) {
         return ModbusTcpRequestFor(transaction, unit);
     },
     [](std::uint8_t unit, std::uint16_t transaction, const Registers& registers) {
         return ModbusTcpReplyFrom(transaction, unit, registers);
     }},
};

std::string GatewayName(const ::testing::TestParamInfo<Gateway>& param) {
    return param.param.name;
}

// A simulator started with the gateway's option on a free port of 127.0.0.1, then options.
std::vector<std::string> On(const Gateway& gateway, std::vector<std::string> options) {
    options.insert(options.begin(), {gateway.option, "0"});
    return options;
}

TEST(Vr52SimGateway, TransparentAnswersTheWorkedExample) {
    SimProcess sim({"--tcp", "0"});
    // The readiness line is the link to open, with the port the system chose.
    EXPECT_TRUE(std::regex_match(sim.DevicePath(), std::regex(R"(tcp://127\.0\.0\.1:[1-9][0-9]*)")))
        << sim.DevicePath();
    {
        TcpClient client(sim.DevicePath());
        EXPECT_TRUE(sim.WaitForLog("line opened: connection from " + client.LocalText() + "\n"))
            << sim.Log();
        client.Write(kWorkedRequest);
        EXPECT_EQ(client.Read(25), kWorkedReply);
        EXPECT_TRUE(client.ReadFor(100ms).empty());
        EXPECT_TRUE(sim.WaitForLog("request 01 03 01 04 00 0A 85 F0 for address 1\n")) << sim.Log();
    }
    EXPECT_TRUE(sim.WaitForLog("line closed: connection from 127.0.0.1:")) << sim.Log();
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(Vr52SimGateway, ModbusTcpAnswersTheWorkedExampleWithItsTransactionId) {
    SimProcess sim({"--modbus-tcp", "0"});
    EXPECT_TRUE(
        std::regex_match(sim.DevicePath(), std::regex(R"(modbus-tcp://127\.0\.0\.1:[1-9][0-9]*)")))
        << sim.DevicePath();
    TcpClient client(sim.DevicePath());
    client.Write(kWorkedModbusTcpRequest);
    EXPECT_EQ(client.Read(29), kWorkedModbusTcpReply);
    // 0x2A5C is 10844; on the bus it is the worked example's RTU request.
    EXPECT_TRUE(
        sim.WaitForLog("request 2A 5C 00 00 00 06 01 03 01 04 00 0A for address 1 "
                       "(transaction 10844, on the bus 01 03 01 04 00 0A 85 F0)\n"))
        << sim.Log();
    EXPECT_TRUE(client.ReadFor(100ms).empty());
}

// The transaction id comes back whole, both bytes, whatever it is; and a frame is a frame
// however the stream cuts it: in pieces, or two in one write.
TEST(Vr52SimGateway, ModbusTcpFramesByTheHeaderWhateverTheWrites) {
    SimProcess sim({"--modbus-tcp", "0"});
    TcpClient client(sim.DevicePath());
    for (const std::uint16_t transaction :
         std::vector<std::uint16_t>{0x0000, 0x0001, 0x00FF, 0x8000, 0xFFFF}) {
        SCOPED_TRACE(transaction);
        client.Write(ModbusTcpRequestFor(transaction, 1));
        EXPECT_EQ(client.Read(29), ModbusTcpReplyFrom(transaction, 1, kReferenceRegisters));
    }
    const Bytes request = ModbusTcpRequestFor(0x0102, 1);
    for (const std::size_t cut : {1U, 5U, 6U, 7U, 11U}) {
        SCOPED_TRACE(cut);
        client.Write(Prefix(request, cut));
        client.Write(Bytes(request.begin() + static_cast<long>(cut), request.end()));
        EXPECT_EQ(client.Read(29), ModbusTcpReplyFrom(0x0102, 1, kReferenceRegisters));
    }
    client.Write(Joined(ModbusTcpRequestFor(7, 1), ModbusTcpRequestFor(8, 1)));
    EXPECT_EQ(client.Read(58), Joined(ModbusTcpReplyFrom(7, 1, kReferenceRegisters),
                                      ModbusTcpReplyFrom(8, 1, kReferenceRegisters)));
    EXPECT_TRUE(client.ReadFor(100ms).empty());
}

// The loopback of IPv6 too, where the machine has one.
TEST(Vr52SimGateway, ServesTheIpv6Loopback) {
    {
        asio::io_context io;
        asio::ip::tcp::acceptor probe(io);
        std::error_code error;
        probe.open(asio::ip::tcp::v6(), error);
        if (!error) probe.bind({asio::ip::address_v6::loopback(), 0}, error);
        if (error) GTEST_SKIP() << "no IPv6 loopback here: " << error.message();
    }
    SimProcess sim({"--tcp", "[::1]:0"});
    EXPECT_TRUE(std::regex_match(sim.DevicePath(), std::regex(R"(tcp://\[::1\]:[1-9][0-9]*)")))
        << sim.DevicePath();
    TcpClient client(sim.DevicePath());
    client.Write(kWorkedRequest);
    EXPECT_EQ(client.Read(25), kWorkedReply);
    EXPECT_TRUE(sim.WaitForLog("line opened: connection from " + client.LocalText() + "\n"))
        << sim.Log();
}

class Vr52SimGatewayLine : public ::testing::TestWithParam<Gateway> {};

// Each address as a device of its own behind the gateway; the silent one, an unlisted one
// and a broadcast get nothing, and the exact reply of the row after each shows that nothing
// came late. Over Modbus TCP each reply carries its own request's transaction id, which shows
// that a request without an answer leaves the bookkeeping in step.
TEST_P(Vr52SimGatewayLine, SeveralDevicesOneOfThemSilent) {
    const Gateway& gateway = GetParam();
    SimProcess sim(On(gateway, {"--address", "1,5,17", "--for", "5", "--volume", "500", "--for",
                                "17", "--silent"}));
    // Volume 500 in registers 2 and 3, low word first.
    Registers volume500 = kReferenceRegisters;
    volume500[2] = 0x01F4;
    volume500[3] = 0x0000;
    const struct {
        std::uint8_t unit;
        const Registers* registers;  // nullptr: no reply
        std::string log;
        std::size_t logTimes = 1;
    } rows[] = {
        {5, &volume500, "(honest) from address 5\n"},
        {17, nullptr, "no reply (silent) from address 17"},
        {1, &kReferenceRegisters, "(honest) from address 1\n"},
        {2, nullptr, "no reply: request for address 2, the devices are 1, 5, 17\n"},
        {17, nullptr, "no reply (silent) from address 17"},
        {0, nullptr, "no reply: broadcast request", 3},
        {5, &volume500, "(honest) from address 5\n"},
        {1, &kReferenceRegisters, "(honest) from address 1\n"},
    };
    TcpClient client(sim.DevicePath());
    std::uint16_t transaction = 0x0100;
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.unit));
        ++transaction;
        const std::size_t mark = sim.LogSize();
        client.Write(gateway.request(row.unit, transaction));
        if (row.registers != nullptr) {
            const Bytes expected = gateway.reply(row.unit, transaction, *row.registers);
            EXPECT_EQ(client.Read(expected.size()), expected);
        }
        ASSERT_TRUE(sim.WaitForLogTimes(row.log, row.logTimes, mark)) << sim.Log();
    }
    EXPECT_TRUE(client.ReadFor(100ms).empty());
}

// One connection is served at a time. A second is accepted and closed at once: its reader
// sees the end of the connection rather than wait; the first is served on, and once it has
// gone the next connection is served.
TEST_P(Vr52SimGatewayLine, ASecondConnectionEndsAtOnceAndTheFirstGoesOn) {
    const Gateway& gateway = GetParam();
    SimProcess sim(On(gateway, {}));
    const Bytes reply = gateway.reply(1, 1, kReferenceRegisters);
    {
        TcpClient first(sim.DevicePath());
        ASSERT_TRUE(sim.WaitForLog("line opened: connection from " + first.LocalText() + "\n"))
            << sim.Log();
        {
            TcpClient second(sim.DevicePath());
            // The write may or may not find the connection still there; the read must end.
            (void)second.TryWrite(gateway.request(1, 1));
            EXPECT_TRUE(second.Read(1).empty());
            EXPECT_TRUE(second.Gone());
            EXPECT_TRUE(sim.WaitForLog("second connection refused: " + second.LocalText() +
                                       " closed at once, " + first.LocalText() +
                                       " holds the line\n"))
                << sim.Log();
        }
        first.Write(gateway.request(1, 1));
        EXPECT_EQ(first.Read(reply.size()), reply);
    }
    ASSERT_TRUE(sim.WaitForLog("line closed: connection from ")) << sim.Log();
    TcpClient next(sim.DevicePath());
    next.Write(gateway.request(1, 1));
    EXPECT_EQ(next.Read(reply.size()), reply);
    EXPECT_FALSE(next.Gone());
}

// A reply still waiting to go out when its connection ends is dropped with it, as unread
// bytes are at the closing of a port: the next connection gets its own reply only.
TEST_P(Vr52SimGatewayLine, AReplyNotSentIsDroppedWithItsConnection) {
    const Gateway& gateway = GetParam();
    // Device 2 answers after a minute, which no step of this test waits for.
    SimProcess sim(On(gateway, {"--address", "1,2", "--for", "2", "--delay", "60s"}));
    const std::size_t replySize = gateway.reply(1, 1, kReferenceRegisters).size();
    {
        TcpClient client(sim.DevicePath());
        client.Write(gateway.request(2, 1));
        ASSERT_TRUE(sim.WaitForLog("(delay 60000 ms) from address 2\n")) << sim.Log();
    }
    EXPECT_TRUE(
        sim.WaitForLog(std::to_string(replySize) + " reply bytes not sent: the line was closed\n"))
        << sim.Log();
    TcpClient client(sim.DevicePath());
    client.Write(gateway.request(1, 2));
    EXPECT_EQ(client.Read(replySize), gateway.reply(1, 2, kReferenceRegisters));
    EXPECT_TRUE(client.ReadFor(100ms).empty());
}

// --hangup-after closes the connection once, after the bytes it lets through (a close after
// data loses none of it), and the port serves the next connection honestly.
TEST_P(Vr52SimGatewayLine, HangUpClosesTheConnectionOnce) {
    const Gateway& gateway = GetParam();
    SimProcess sim(On(gateway, {"--hangup-after", "10"}));
    {
        TcpClient client(sim.DevicePath());
        client.Write(gateway.request(1, 1));
        EXPECT_EQ(client.Read(64), Prefix(gateway.reply(1, 1, kReferenceRegisters), 10));
        EXPECT_TRUE(client.Gone());
        EXPECT_TRUE(
            sim.WaitForLog("line hung up: connection from " + client.LocalText() + " closed\n"))
            << sim.Log();
    }
    EXPECT_TRUE(sim.WaitForLog("reply sent: 10 bytes\n")) << sim.Log();
    TcpClient client(sim.DevicePath());
    for (const std::uint16_t transaction : std::vector<std::uint16_t>{2, 3}) {
        client.Write(gateway.request(1, transaction));
        const Bytes reply = gateway.reply(1, transaction, kReferenceRegisters);
        EXPECT_EQ(client.Read(reply.size()), reply);
    }
    EXPECT_FALSE(client.Gone());
}

// Noise follows every opening of the line, here every connection, before the first reply.
TEST_P(Vr52SimGatewayLine, NoiseFollowsEachConnection) {
    const Gateway& gateway = GetParam();
    SimProcess sim(On(gateway, {"--noise", "4"}));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::size_t mark = sim.LogSize();
        TcpClient client(sim.DevicePath());
        client.Write(gateway.request(1, 1));
        const Bytes reply = gateway.reply(1, 1, kReferenceRegisters);
        const Bytes bytes = client.Read(4 + reply.size());
        ASSERT_EQ(bytes.size(), 4 + reply.size());
        EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.end()), reply);
        EXPECT_TRUE(sim.WaitForLog("noise sent: ", mark)) << sim.Log();
    }
}

INSTANTIATE_TEST_SUITE_P(Gateways, Vr52SimGatewayLine, ::testing::ValuesIn(kGateways), GatewayName);

// Faults on a Modbus TCP reply, where its fields stand: the unit id is byte 6, the function
// byte 7, and there is no CRC to refit. Each row sends a second request: its reply right after
// the first shows that no byte more was sent.
TEST(Vr52SimModbusTcpFaults, ActOnTheModbusTcpReply) {
    auto honest = [](std::uint16_t transaction) {
        return ModbusTcpReplyFrom(transaction, 1, kReferenceRegisters);
    };
    auto with = [&honest](std::uint16_t transaction, std::size_t at, std::uint8_t value) {
        Bytes bytes = honest(transaction);
        bytes[at] = value;
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::function<Bytes(std::uint16_t)> expected;
    } cases[] = {
        {"reply address", {"--reply-address", "9"}, [&](std::uint16_t t) { return with(t, 6, 9); }},
        {"reply function",
         {"--reply-function", "0x90"},
         [&](std::uint16_t t) { return with(t, 7, 0x90); }},
        {"short", {"--short", "28"}, [&](std::uint16_t t) { return Prefix(honest(t), 28); }},
        {"short to the header",
         {"--short", "7"},
         [&](std::uint16_t t) { return Prefix(honest(t), 7); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options{"--modbus-tcp", "0"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        SimProcess sim(options);
        TcpClient client(sim.DevicePath());
        for (const std::uint16_t transaction : std::vector<std::uint16_t>{0x0A0B, 0x0C0D}) {
            const std::size_t mark = sim.LogSize();
            const Bytes expected = c.expected(transaction);
            client.Write(ModbusTcpRequestFor(transaction, 1));
            EXPECT_EQ(client.Read(expected.size()), expected);
            EXPECT_TRUE(
                sim.WaitForLog("reply sent: " + std::to_string(expected.size()) + " bytes\n", mark))
                << sim.Log();
        }
        EXPECT_TRUE(client.ReadFor(100ms).empty());
    }
}

// A header that is no Modbus TCP leaves no way to the next frame: the connection is closed,
// as a gateway does, and the next one is served. A whole frame that the bus cannot carry (a
// function 3 request without its count) is dropped, and the connection goes on.
TEST(Vr52SimModbusTcp, HeadersThatAreNoModbusCloseTheConnection) {
    SimProcess sim({"--modbus-tcp", "0"});
    const struct {
        const char* name;
        Bytes frame;
        const char* why;
    } cases[] = {
        {"protocol id 1",
         {0x00, 0x01, 0x00, 0x01, 0x00, 0x06, 0x01, 0x03, 0x01, 0x04, 0x00, 0x0A},
         "(its protocol id is not 0)"},
        {"no function after the unit id",
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01},
         "(its length leaves no function code)"},
        {"length 0",
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01},
         "(its length leaves no function code)"},
        {"a PDU of 254 bytes",
         {0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x01, 0x03},
         "(its length is beyond the largest Modbus frame)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t mark = sim.LogSize();
        {
            TcpClient client(sim.DevicePath());
            client.Write(c.frame);
            EXPECT_TRUE(client.Read(1).empty());
            EXPECT_TRUE(client.Gone());
        }
        EXPECT_TRUE(
            sim.WaitForLog("no Modbus TCP request: " + FrameText(c.frame) + " " + c.why, mark))
            << sim.Log();
        EXPECT_TRUE(sim.WaitForLog("line hung up: connection from ", mark)) << sim.Log();
    }
    TcpClient client(sim.DevicePath());
    const Bytes uncounted{0x00, 0x05, 0x00, 0x00, 0x00, 0x04, 0x01, 0x03, 0x01, 0x04};
    client.Write(uncounted);
    EXPECT_TRUE(sim.WaitForLog("request " + FrameText(uncounted) +
                               " dropped: function 3 takes another length on the bus\n"))
        << sim.Log();
    client.Write(ModbusTcpRequestFor(6, 1));
    EXPECT_EQ(client.Read(29), ModbusTcpReplyFrom(6, 1, kReferenceRegisters));
    EXPECT_FALSE(client.Gone());
}

// The command line through the program: status 2, one line, and no readiness line, so that
// nothing waits for a port that is not served.
TEST(Vr52SimGatewayCommandLine, RefusesWhatCannotBeServedWithStatus2) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--tcp", "192.168.1.10:502"},
         "--tcp: '192.168.1.10:502' is not on the loopback (127.0.0.0/8, [::1] or localhost): "
         "the simulator serves this machine only"},
        {{"--modbus-tcp", "0", "--bad-crc"},
         "--bad-crc and --modbus-tcp exclude each other: Modbus TCP frames carry no CRC"},
        {{"--modbus-tcp", "0", "--echo"},
         "--echo and --modbus-tcp exclude each other: no adapter echoes on Modbus TCP (echo a "
         "serial line or --tcp)"},
        {{"--tcp", "0", "--link", "x"},
         "--link and --tcp exclude each other: a TCP port has no path to link to"},
        {{"--modbus-tcp", "0", "--short", "29"}, "--short: 29 is out of range 0 to 28"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const SimRun run = RunSimToEnd(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(run.err, "vr52-sim: " + c.message + "\n");
    }
}

TEST(Vr52SimGatewayCommandLine, APortThatIsTakenFailsWithStatus1) {
    SimProcess first({"--tcp", "0"});
    const std::string port = first.DevicePath().substr(first.DevicePath().rfind(':') + 1);
    const SimRun run = RunSimToEnd({"--modbus-tcp", "127.0.0.1:" + port});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(run.err, "vr52-sim: cannot serve modbus-tcp://127.0.0.1:" + port +
                           ": Address already in use\n");
    // The first one serves on.
    TcpClient client(first.DevicePath());
    client.Write(kWorkedRequest);
    EXPECT_EQ(client.Read(25), kWorkedReply);
}

}  // namespace
}  // namespace vr52::test
