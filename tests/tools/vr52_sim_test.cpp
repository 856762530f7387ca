// The simulator as a program: started through SimProcess, spoken to over its pseudo-terminal
// by a raw client, as the reader will. Expected frames are the manual's.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>

#include "line_client.h"
#include "protocol/crc16.h"
#include "protocol/errors.h"
#include "protocol/read_reply.h"
#include "protocol/read_request.h"
#include "pseudo_terminal.h"
#include "reference_frames.h"
#include "support/sim_process.h"
#include "support/temporary_folder.h"
#include "write_all.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ReadReply AsReply(const Bytes& bytes) {
    ReadReply reply{};
    EXPECT_EQ(bytes.size(), reply.size());
    std::copy_n(bytes.begin(), std::min(bytes.size(), reply.size()), reply.begin());
    return reply;
}

Bytes Prefix(const Bytes& bytes, std::size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(count));
}

// A fresh directory for links, removed with everything in it.
struct ScratchDir : TemporaryFolder {
    ScratchDir() : TemporaryFolder("vr52-sim") {}
};

TEST(Vr52Sim, AnswersTheReferenceRequestWithTheReferenceReply) {
    SimProcess sim;
    LineClient client(sim.DevicePath());
    client.Write(kRequestAddress1);
    EXPECT_EQ(client.Read(25), kReferenceReply);
    EXPECT_TRUE(sim.WaitForLog("request 01 03 01 04 00 0A 85 F0")) << sim.Log();
    EXPECT_TRUE(
        sim.WaitForLog("reply 01 03 14 34 3B 00 12 E2 40 00 01 4C CC 00 7B 83 A2 40 00 "
                       "00 7F 84 48 8B D4 (honest)"))
        << sim.Log();
    EXPECT_EQ(sim.Stop(), 0);
}

// The reader opens and closes the port around every read.
TEST(Vr52Sim, ServesOneOpeningAfterAnother) {
    SimProcess sim;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::size_t mark = sim.LogSize();
        {
            LineClient client(sim.DevicePath());
            client.Write(kRequestAddress1);
            EXPECT_EQ(client.Read(25), kReferenceReply);
        }
        EXPECT_TRUE(sim.WaitForLog("line closed", mark)) << sim.Log();
    }
}

// What a reader leaves unread is gone when it closes the port, as on a real serial line.
TEST(Vr52Sim, NextOpeningStartsWithoutBytesLeftUnread) {
    SimProcess sim({"--extra", "5"});
    {
        LineClient client(sim.DevicePath());
        client.Write(kRequestAddress1);
        EXPECT_EQ(client.Read(25), kReferenceReply);
    }
    ASSERT_TRUE(sim.WaitForLog("line closed")) << sim.Log();
    LineClient client(sim.DevicePath());
    client.Write(kRequestAddress1);
    EXPECT_EQ(client.Read(25), kReferenceReply) << sim.Log();
}

// The follow-up request shows that nothing was sent for the first one and that libmodbus
// still frames requests where they start.
TEST(Vr52Sim, IgnoresRequestsForOtherAddresses) {
    SimProcess sim({"--address", "7"});
    LineClient client(sim.DevicePath());
    const struct {
        std::int32_t address;
        std::string log;
    } others[] = {
        {1, "no reply: request for address 1, this device is 7"},
        {2, "no reply: request for address 2, this device is 7"},
        {0x87, "no reply: request for address 135, this device is 7"},
        {255, "no reply: request for address 255, this device is 7"},
        // Everybody's address: libmodbus reads it but answers nothing.
        {0, "no reply: broadcast request"},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.address);
        const std::size_t mark = sim.LogSize();
        client.Write(RequestFor(other.address));
        ASSERT_TRUE(sim.WaitForLog(other.log, mark)) << sim.Log();
        client.Write(RequestFor(7));
        const Bytes reply = client.Read(25);
        Bytes expected = kReferenceReply;
        expected[0] = 0x07;
        const std::uint16_t crc = Crc16(expected.data(), 23);
        expected[23] = static_cast<std::uint8_t>(crc & 0xFF);
        expected[24] = static_cast<std::uint8_t>(crc >> 8);
        EXPECT_EQ(reply, expected);
    }
}

// libmodbus, not our relay, decides on a request for our address: a broken CRC gets no answer,
// registers outside the ten get exception 2 (illegal data address). The reference request
// after each shows that libmodbus is still in step.
TEST(Vr52Sim, LibmodbusJudgesRequestsForItsAddress) {
    const struct {
        const char* name;
        Bytes request;
        Bytes reply;  // without its CRC; empty for none
        const char* log;
    } cases[] = {
        {"broken CRC",
         {0x01, 0x03, 0x01, 0x04, 0x00, 0x0A, 0x85, 0xF1},
         {},
         "no reply: libmodbus rejected the request: Invalid CRC"},
        {"register 0",
         {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A},
         {0x01, 0x83, 0x02},
         "reply 01 83 02"},
        {"eleven registers",
         {0x01, 0x03, 0x01, 0x04, 0x00, 0x0B, 0x44, 0x30},
         {0x01, 0x83, 0x02},
         "reply 01 83 02"},
    };
    SimProcess sim;
    LineClient client(sim.DevicePath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t mark = sim.LogSize();
        client.Write(c.request);
        ASSERT_TRUE(sim.WaitForLog(c.log, mark)) << sim.Log();
        if (!c.reply.empty()) {
            const Bytes reply = client.Read(c.reply.size() + 2);
            EXPECT_EQ(Prefix(reply, c.reply.size()), c.reply);
            EXPECT_EQ(Crc16(reply.data(), reply.size()), 0);
        }
        client.Write(kRequestAddress1);
        EXPECT_EQ(client.Read(25), kReferenceReply);
    }
}

// Control characters a terminal would act on pass unchanged through both pseudo-terminals.
TEST(Vr52Sim, CarriesEveryByteValueUnchanged) {
    SimProcess sim({"--registers", "0D0A,1113,7F03,1A1C,0004,FF00,8011,2400,0A0D,0300"});
    LineClient client(sim.DevicePath());
    client.Write(kRequestAddress1);
    const Bytes reply = client.Read(25);
    const Bytes data{0x0D, 0x0A, 0x11, 0x13, 0x7F, 0x03, 0x1A, 0x1C, 0x00, 0x04,
                     0xFF, 0x00, 0x80, 0x11, 0x24, 0x00, 0x0A, 0x0D, 0x03, 0x00};
    ASSERT_EQ(reply.size(), 25U);
    EXPECT_EQ(Bytes(reply.begin() + 3, reply.begin() + 23), data);
    EXPECT_EQ(Crc16(reply.data(), reply.size()), 0);
}

TEST(Vr52Sim, AnswersWithTheValuesGivenByName) {
    SimProcess sim({"--time", "65535:0", "--volume", "-2147483648", "--flow", "12", "--temperature",
                    "-90.03515625", "--pressure", "1", "--frequency", "-0"});
    LineClient client(sim.DevicePath());
    client.Write(kRequestAddress1);
    const ReadReply reply = AsReply(client.Read(25));
    ASSERT_TRUE(AcceptReply(BuildReadRequest(1), reply));
    const MeterReading reading = DecodeReading(reply);
    EXPECT_EQ(reading.timeMajor, 65535);
    EXPECT_EQ(reading.timeMinor, 0);
    EXPECT_EQ(reading.volume, INT32_MIN);
    EXPECT_EQ(reading.flowRate, 12.0F);
    EXPECT_EQ(reading.temperature, -90.03515625F);
    EXPECT_EQ(reading.pressure, 1.0F);
    EXPECT_EQ(reading.frequency, 0.0F);
    EXPECT_TRUE(std::signbit(reading.frequency));
}

// Faults that change the bytes of one reply. Each row also sends a second request: its
// reply must start right after the first, which shows that no byte more was sent; the
// simulator's log, written once the bytes are out, says how many went.
struct FaultCase {
    const char* name;
    std::vector<std::string> options;
    std::function<Bytes()> expected;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class Vr52SimFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Vr52SimFault, SendsExactlyTheFaultyReply) {
    const FaultCase& c = GetParam();
    SimProcess sim(c.options);
    LineClient client(sim.DevicePath());
    const Bytes expected = c.expected();
    const std::string sent = "reply sent: " + std::to_string(expected.size()) + " bytes\n";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::size_t mark = sim.LogSize();
        client.Write(kRequestAddress1);
        EXPECT_EQ(client.Read(expected.size()), expected);
        EXPECT_TRUE(sim.WaitForLog(sent, mark)) << sim.Log();
    }
    EXPECT_TRUE(client.ReadFor(100ms).empty());
}

Bytes WithBytes(std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
    Bytes bytes = kReferenceReply;
    for (const auto& [at, value] : changes) bytes[at] = value;
    return bytes;
}

Bytes WithRefittedCrc(Bytes bytes) {
    const std::uint16_t crc = Crc16(bytes.data(), bytes.size() - 2);
    bytes[bytes.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
    bytes[bytes.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
    return bytes;
}

const FaultCase kFaultCases[] = {
    {"BadCrc",
     {"--bad-crc"},
     [] {
         return WithBytes({{23, 0x74}, {24, 0x2B}});
     }},
    {"ReplyAddress",
     {"--reply-address", "2"},
     [] {
         return WithBytes({{0, 0x02}, {23, 0xDF}, {24, 0x31}});
     }},
    {"ReplyFunction",
     {"--reply-function", "0x90"},
     [] {
         return WithRefittedCrc(WithBytes({{1, 0x90}}));
     }},
    {"Short", {"--short", "10"}, [] { return Prefix(kReferenceReply, 10); }},
    {"RegistersWithSnanInPressure",
     {"--snan", "pressure", "--registers", "343B,0012,E240,0001,4CCC,007B,83A2,4000,007F,8448"},
     // Pressure's Float24 is reply bytes 18, 17, 20: 01, 00, FF.
     [] {
         return WithRefittedCrc(WithBytes({{17, 0x00}, {18, 0x01}, {20, 0xFF}}));
     }},
};

std::string FaultName(const ::testing::TestParamInfo<FaultCase>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Faults, Vr52SimFault, ::testing::ValuesIn(kFaultCases), FaultName);

// Extra bytes are not checked byte for byte above; here they are, against the row's length.
TEST(Vr52Sim, ExtraBytesFollowTheWholeReply) {
    SimProcess sim({"--extra", "3"});
    LineClient client(sim.DevicePath());
    client.Write(kRequestAddress1);
    const Bytes bytes = client.Read(28);
    ASSERT_EQ(bytes.size(), 28U);
    EXPECT_EQ(Prefix(bytes, 25), kReferenceReply);
    EXPECT_TRUE(sim.WaitForLog("(3 extra bytes)")) << sim.Log();
}

TEST(Vr52Sim, SignallingNanFailsTheChosenFieldOnly) {
    for (const Float24Field& chosen : kFloat24Fields) {
        SCOPED_TRACE(chosen.name);
        SimProcess sim({"--snan", chosen.name});
        LineClient client(sim.DevicePath());
        client.Write(kRequestAddress1);
        const ReadReply reply = AsReply(client.Read(25));
        EXPECT_TRUE(AcceptReply(BuildReadRequest(1), reply));
        EXPECT_EQ(DecodeTimeMajor(reply), 4660);
        ExpectOnlyFieldFails(reply, chosen);
    }
}

TEST(Vr52Sim, SilentNeverAnswers) {
    SimProcess sim({"--silent"});
    LineClient client(sim.DevicePath());
    client.Write(kRequestAddress1);
    ASSERT_TRUE(sim.WaitForLog("no reply (silent)")) << sim.Log();
    EXPECT_TRUE(client.ReadFor(300ms).empty());
}

// Lower bounds only, from before the request was written: the simulator cannot answer before
// it has the request, so the pause it promises comes on top; how much longer the machine takes
// is not bounded.
TEST(Vr52Sim, DelayComesBeforeTheFirstByte) {
    SimProcess sim({"--delay", "250"});
    LineClient client(sim.DevicePath());
    const auto sent = Clock::now();
    client.Write(kRequestAddress1);
    const Bytes first = client.Read(1);
    const auto arrived = Clock::now();
    EXPECT_GE(arrived - sent, 250ms);
    Bytes all = first;
    const Bytes rest = client.Read(24);
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(all, kReferenceReply);
}

// The simulator's own account of the pauses it kept between reply bytes, in order.
std::vector<long> LoggedSpacing(const std::string& log, std::size_t count) {
    static const std::regex kByte("reply byte ([0-9]+) of ([0-9]+) sent(?: ([0-9]+) ms after)?");
    std::vector<long> pauses;
    std::size_t expected = 1;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), kByte);
         it != std::sregex_iterator(); ++it, ++expected) {
        EXPECT_EQ(std::stoul((*it)[1]), expected) << log;
        EXPECT_EQ(std::stoul((*it)[2]), count) << log;
        if (expected > 1) pauses.push_back((*it)[3].matched ? std::stol((*it)[3]) : -1);
    }
    return pauses;
}

// The bytes are read one by one as they come, but a busy machine may hand the reader several
// at once, so gaps between arrivals prove nothing. What holds on any machine: byte i cannot
// arrive before i pauses have passed since the request was written, and the simulator's log
// shows the pause it kept before each byte (each measured from the moment the byte before
// had gone out).
TEST(Vr52Sim, SpacingSeparatesEveryByte) {
    SimProcess sim({"--spacing", "20"});
    LineClient client(sim.DevicePath());
    const auto sent = Clock::now();
    client.Write(kRequestAddress1);
    Bytes all;
    std::vector<Clock::time_point> arrivals;
    while (all.size() < 25) {
        const Bytes one = client.Read(1);
        if (one.empty()) break;
        arrivals.push_back(Clock::now());
        all.push_back(one[0]);
    }
    EXPECT_EQ(all, kReferenceReply);
    ASSERT_EQ(arrivals.size(), 25U);
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        EXPECT_GE(arrivals[i] - sent, 20ms * static_cast<int>(i)) << "byte " << i;
    }

    ASSERT_TRUE(sim.WaitForLog("reply byte 25 of 25 sent")) << sim.Log();
    const std::vector<long> pauses = LoggedSpacing(sim.Log(), 25);
    ASSERT_EQ(pauses.size(), 24U) << sim.Log();
    for (std::size_t i = 0; i < pauses.size(); ++i) {
        EXPECT_GE(pauses[i], 20) << "before byte " << i + 2;
    }
}

TEST(Vr52Sim, NoiseComesOnEveryOpeningBeforeTheRequest) {
    SimProcess sim({"--noise", "6"});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::size_t mark = sim.LogSize();
        LineClient client(sim.DevicePath());
        ASSERT_TRUE(sim.WaitForLog("noise sent", mark)) << sim.Log();
        EXPECT_EQ(client.Read(6).size(), 6U);
        client.Write(kRequestAddress1);
        EXPECT_EQ(client.Read(25), kReferenceReply);
    }
}

// A reader that sends at once still finds the noise before the reply.
TEST(Vr52Sim, NoiseGoesOutBeforeAnEarlyRequestIsAnswered) {
    SimProcess sim({"--noise", "4"});
    LineClient client(sim.DevicePath());
    client.Write(kRequestAddress1);
    const Bytes bytes = client.Read(29);
    ASSERT_EQ(bytes.size(), 29U);
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.end()), kReferenceReply);
}

TEST(Vr52Sim, HangsUpOnceAndTheLinkLeadsToTheNewLine) {
    ScratchDir dir;
    const std::string link = dir / "meter";
    SimProcess sim({"--link", link, "--hangup-after", "10"});
    ASSERT_EQ(sim.DevicePath(), link);
    {
        LineClient client(link);
        client.Write(kRequestAddress1);
        // The hang-up throws away what the client has not read by then: a client that a busy
        // machine kept waiting longer than the grace gets fewer bytes. The log shows the ten.
        const Bytes before = client.Read(25);
        EXPECT_LE(before.size(), 10U);
        EXPECT_EQ(before, Prefix(kReferenceReply, before.size()));
        EXPECT_TRUE(client.LineGone());
    }
    EXPECT_TRUE(sim.WaitForLog("reply 01 03 14 34 3B 00 12 E2 40 00 (hang-up after 10 bytes)"))
        << sim.Log();
    EXPECT_TRUE(sim.WaitForLog("reply sent: 10 bytes")) << sim.Log();
    ASSERT_TRUE(sim.WaitForLog(" behind " + link)) << sim.Log();
    // The kernel may hand out the old number again, so the link is checked against the log.
    const std::string log = sim.Log();
    const auto from = log.find("new line ") + 9;
    EXPECT_EQ(std::filesystem::read_symlink(link).string(),
              log.substr(from, log.find(" behind ", from) - from));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        LineClient client(link);
        client.Write(kRequestAddress1);
        EXPECT_EQ(client.Read(25), kReferenceReply);
    }
}

TEST(Vr52Sim, StopsOnTermAndIntRemovingItsLink) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ScratchDir dir;
        const std::string link = dir / "meter";
        SimProcess sim({"--link", link});
        ASSERT_TRUE(std::filesystem::is_symlink(link));
        ::kill(sim.Pid(), signal);
        EXPECT_EQ(sim.Stop(), 0);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
        EXPECT_TRUE(sim.WaitForLog("stopped")) << sim.Log();
    }
}

// --device serves a line that exists already; a pseudo-terminal of the test's own stands in
// for a real adapter, the test holding the far end.
TEST(Vr52Sim, ServesAnExistingDevice) {
    const PseudoTerminal adapter = OpenPseudoTerminal();
    SimProcess sim({"--device", adapter.slavePath});
    EXPECT_EQ(sim.DevicePath(), adapter.slavePath);
    ASSERT_EQ(WriteAll(adapter.master.Get(), kRequestAddress1), kRequestAddress1.size());
    EXPECT_EQ(ReadWithin(adapter.master.Get(), 25, kHangLimit), kReferenceReply);
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(Vr52SimCommandLine, RefusesBadOptionsWithStatus2) {
    const std::vector<std::vector<std::string>> cases{
        {"--bogus"},       {"--address", "0"},     {"--address", "1,1"},
        {"--flow", "inf"}, {"--registers", "1,2"}, {"--snan"},
        {"--for", "2"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        const SimRun run = RunSimToEnd(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(run.err.rfind("vr52-sim: " + args.front() + ": ", 0), 0U) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(Vr52SimCommandLine, HelpPrintsUsage) {
    const SimRun run = RunSimToEnd({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: vr52-sim [options]\n", 0), 0U) << run.out;
    EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(Vr52SimCommandLine, FailsWithStatus1WhenTheDeviceCannotBeOpened) {
    ScratchDir dir;
    const SimRun run = RunSimToEnd({"--device", dir / "missing"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("vr52-sim: cannot open "), std::string::npos) << run.err;
}

TEST(SimProcessStart, ThrowsWithTheLogWhenTheSimulatorEndsFirst) {
    try {
        SimProcess sim({"--address", "300"});
        ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("--address: 300 is out of range"), std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace vr52::test
