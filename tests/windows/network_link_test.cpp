// The port of Windows on a network link, against a gateway on the loopback (Wine serves loopback
// sockets): the worked example over both kinds of link, a refused connection, a connection
// that the gateway closes, one that a busy gateway ends at once, a late Modbus TCP answer, a
// flood of other transactions' frames, an IPv6 zone that names no interface, a port number whose
// device changes between COM1 and a link, and Ctrl+C ending the wait for a reply.
// The Modbus TCP frames are written by hand from the Modbus TCP/IP guide.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "port/stop_signals.h"
#include "port/system_port.h"
#include "reader/read_meter.h"
#include "support/frame_text.h"
#include "support/hang_limit.h"
#include "support/loopback_gateway.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;
using Framing = LoopbackGateway::Framing;

// Long enough for a loopback gateway that answers, even under Wine.
constexpr std::chrono::milliseconds kReplyBound = 2s;

// The worked reply as a Modbus TCP gateway sends it for transaction hi:lo, without CRC.
Bytes MbapWorkedReply(std::uint8_t hi, std::uint8_t lo) {
    return Joined({hi, lo, 0x00, 0x00, 0x00, 0x17},
                  Bytes(kWorkedReply.begin(), kWorkedReply.end() - 2));
}

ReadOutcome ReadThrough(const std::string& link, std::chrono::milliseconds bound = kReplyBound) {
    RoutedPort port = MakeSystemPort([link](int) { return link; });
    ReadSettings settings;
    settings.replyTimeout = bound;
    ReadOutcome outcome = ReadMeter(port, 1, "1", settings);
    EXPECT_FALSE(port.Open());
    return outcome;
}

TEST(WinNetworkLink, WorkedExampleReadsAsOverASerialLine) {
    const struct {
        const char* name;
        Framing framing;
        Bytes onTheWire;
    } kinds[] = {
        {"transparent", Framing::Rtu, kWorkedRequest},
        {"Modbus TCP",
         Framing::ModbusTcp,
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x01, 0x04, 0x00, 0x0A}},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        LoopbackGateway gateway(kind.framing, [framing = kind.framing](const GatewayBytes& r) {
            return GatewayAnswer{framing == Framing::Rtu ? kWorkedReply
                                                         : MbapWorkedReply(r[0], r[1])};
        });
        const ReadOutcome outcome = ReadThrough(gateway.Link());
        EXPECT_EQ(outcome.result, ReadResult::ValuesShown) << outcome.detail;
        EXPECT_EQ(std::vector<std::string>(outcome.texts.begin(), outcome.texts.end()),
                  kWorkedTexts);
        EXPECT_EQ(FrameText(outcome.reply), FrameText(kWorkedReply));
        ASSERT_EQ(gateway.Requests().size(), 1U);
        EXPECT_EQ(FrameText(gateway.Requests().front()), FrameText(kind.onTheWire));
    }
}

TEST(WinNetworkLink, RefusedConnectionIsAPortInUse) {
    const RefusingPort refusing;
    const std::string link = "tcp://127.0.0.1:" + std::to_string(refusing.Port());
    const ReadOutcome outcome = ReadThrough(link);
    EXPECT_EQ(outcome.result, ReadResult::PortFailed);
    EXPECT_EQ(outcome.portError, ComPortErrorKind::PortBusy);
    EXPECT_EQ(outcome.message, "ie_Open - device already open");
    EXPECT_EQ(outcome.detail, link +
                                  ": connection refused: nothing listens there, or the gateway "
                                  "serves another client");
}

TEST(WinNetworkLink, MalformedLinkIsAPortThatDoesNotExist) {
    const ReadOutcome outcome = ReadThrough("tcp://127.0.0.1");
    EXPECT_EQ(outcome.portError, ComPortErrorKind::NoSuchPort);
    EXPECT_EQ(outcome.message, "ie_BadId - Specified comport doesn't exist");
}

TEST(WinNetworkLink, ClosedConnectionIsALostLineWithWhatCameBefore) {
    const Bytes firstTen(kWorkedReply.begin(), kWorkedReply.begin() + 10);
    LoopbackGateway gateway(Framing::Rtu, [&](const GatewayBytes&) {
        return GatewayAnswer{firstTen, true};
    });
    const ReadOutcome outcome = ReadThrough(gateway.Link(), kHangLimit);
    EXPECT_EQ(outcome.portError, ComPortErrorKind::HungUp) << outcome.detail;
    EXPECT_EQ(outcome.detail, gateway.Link() + ": the gateway closed the connection");
    EXPECT_EQ(FrameText(outcome.reply), FrameText(firstTen));
}

// A gateway that serves another client closes at once, or says so first and closes.
TEST(WinNetworkLink, ConnectionEndedBeforeAnyAnswerIsAPortInUse) {
    const std::string inUse = "Port already in use\r\n";
    const struct {
        const char* name;
        GatewayTurnAway turnAway;
        const char* said;
    } cases[] = {
        {"closed at once", GatewayTurnAway{}, ""},
        {"said so, then closed", GatewayTurnAway{Bytes(inUse.begin(), inUse.end())},
         " (\"Port already in use\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackGateway gateway(
            Framing::Rtu, [](const GatewayBytes&) { return GatewayAnswer{}; }, c.turnAway);
        const ReadOutcome outcome = ReadThrough(gateway.Link(), kHangLimit);
        EXPECT_EQ(outcome.portError, ComPortErrorKind::PortBusy) << outcome.detail;
        EXPECT_EQ(outcome.message, "ie_Open - device already open");
        EXPECT_EQ(outcome.detail, gateway.Link() + ": the gateway closed the connection at once" +
                                      c.said + ": it serves another client");
    }
}

// Answers to another transaction without end: the read ends by its bound with no reply.
TEST(WinNetworkLink, FloodOfAnotherTransactionEndsWithoutReply) {
    const Bytes frame = MbapWorkedReply(0xEE, 0x01);
    GatewayBytes flood;
    for (int i = 0; i < 4096; ++i) flood.insert(flood.end(), frame.begin(), frame.end());
    LoopbackGateway gateway(Framing::ModbusTcp, [&flood](const GatewayBytes&) {
        return GatewayAnswer{{}, false, flood};
    });
    const ReadOutcome outcome = ReadThrough(gateway.Link(), 500ms);
    EXPECT_EQ(outcome.result, ReadResult::NoReply) << outcome.detail;
    EXPECT_TRUE(outcome.reply.empty()) << FrameText(outcome.reply);
}

TEST(WinNetworkLink, UnknownZoneIsAPortThatDoesNotExist) {
    const std::string link = "tcp://[fe80::1%nosuch]:4001";
    const ReadOutcome outcome = ReadThrough(link);
    EXPECT_EQ(outcome.portError, ComPortErrorKind::NoSuchPort);
    EXPECT_EQ(outcome.detail,
              link + ": the zone 'nosuch' names no network interface of this machine");
}

TEST(WinNetworkLink, AnswerToAnotherTransactionIsSkipped) {
    LoopbackGateway gateway(Framing::ModbusTcp, [](const GatewayBytes& request) {
        Bytes late = MbapWorkedReply(request[0], static_cast<std::uint8_t>(request[1] + 1));
        late[9] = 0x99;
        return GatewayAnswer{Joined(late, MbapWorkedReply(request[0], request[1]))};
    });
    const ReadOutcome outcome = ReadThrough(gateway.Link());
    EXPECT_EQ(outcome.result, ReadResult::ValuesShown) << outcome.detail;
    EXPECT_EQ(FrameText(outcome.reply), FrameText(kWorkedReply));
}

// A port number whose device changes between openings opens each in turn: COM1 mapped to the
// simulator where VR52_TEST_COM names it (scripts/test-windows.sh), and a gateway. What the
// window lets run as the port closes runs for both, the port still open.
TEST(WinNetworkLink, PortNumberOpensWhatItNamesAtEachOpening) {
    const char* com = std::getenv("VR52_TEST_COM");
    if (com == nullptr || *com == '\0') {
        GTEST_SKIP() << "VR52_TEST_COM names no COM port with the simulator";
    }
    LoopbackGateway gateway(Framing::Rtu,
                            [](const GatewayBytes&) { return GatewayAnswer{kWorkedReply}; });
    std::string assigned;
    RoutedPort port = MakeSystemPort([&assigned](int) { return assigned; });
    std::vector<bool> openWhileClosing;
    port.SetWhileClosing([&] { openWhileClosing.push_back(port.Open()); });
    ReadSettings settings;
    settings.replyTimeout = kReplyBound;
    std::size_t linkReads = 0;
    for (const std::string& device : {std::string(com), gateway.Link(), std::string(com)}) {
        SCOPED_TRACE(device);
        assigned = device;
        if (device == gateway.Link()) ++linkReads;
        const ReadOutcome outcome = ReadMeter(port, 1, "1", settings);
        EXPECT_EQ(outcome.result, ReadResult::ValuesShown) << outcome.detail;
        EXPECT_EQ(port.Device(), device);
        EXPECT_EQ(gateway.Requests().size(), linkReads);
    }
    EXPECT_EQ(openWhileClosing, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(port.Open());
}

// The last test: a stop, once arrived, stays for the whole process. Ctrl+C is pressed by the
// gateway once it has the request, in place of an answer.
TEST(WinNetworkLink, CtrlCEndsTheWaitForAReply) {
    InstallStopSignals();
    std::atomic<bool> pressed{false};
    LoopbackGateway gateway(Framing::Rtu, [&pressed](const GatewayBytes&) {
        pressed = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
        // Without a console the read is ended by an answer instead.
        return pressed ? GatewayAnswer{} : GatewayAnswer{kWorkedReply};
    });
    const ReadOutcome outcome = ReadThrough(gateway.Link(), kHangLimit);
    // Ctrl+C reaches only the processes of a console.
    if (!pressed) GTEST_SKIP() << "no console to press Ctrl+C in";
    EXPECT_EQ(outcome.portError, ComPortErrorKind::Interrupted) << outcome.detail;
    EXPECT_EQ(outcome.message, "interrupted by SIGINT");
    EXPECT_EQ(StopSignal(), SIGINT);
}

}  // namespace
}  // namespace vr52::test
