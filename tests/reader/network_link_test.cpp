// A read through the real port on a network link, against a gateway on the loopback: a real
// TCP socket, answered as each case says. The Modbus TCP frames are written by hand from the
// Modbus TCP/IP guide (transaction id, protocol id 0, length of unit id and PDU, unit id, the
// PDU without CRC); the RTU bytes are the meter documentation's worked example.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "port/network_link.h"
#include "port/system_port.h"
#include "reader/read_meter.h"
#include "support/frame_text.h"
#include "support/hang_limit.h"
#include "support/loopback_gateway.h"
#include "support/unanswered_port.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;
using Framing = LoopbackGateway::Framing;

constexpr char kNoSuchPort[] = "ie_BadId - Specified comport doesn't exist";
constexpr char kPortBusy[] = "ie_Open - device already open";
// Long enough for a loopback gateway that answers; the silent ones end here.
constexpr auto kReplyBound = 300ms;

// The worked request as Modbus TCP, transaction `low` (its high byte 0).
Bytes MbapWorkedRequest(std::uint8_t low) {
    return {0x00, low, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x01, 0x04, 0x00, 0x0A};
}

// The worked reply as a Modbus TCP gateway sends it for transaction hi:lo: 23 bytes follow the
// length (unit id, function, byte count, 20 data bytes), no CRC.
Bytes MbapWorkedReply(std::uint8_t hi, std::uint8_t lo) {
    return Joined({hi, lo, 0x00, 0x00, 0x00, 0x17},
                  Bytes(kWorkedReply.begin(), kWorkedReply.end() - 2));
}

// What a gateway answers for the worked request on its kind of link.
GatewayAnswer WorkedAnswer(Framing framing, const GatewayBytes& request) {
    if (framing == Framing::Rtu) return {kWorkedReply};
    return {MbapWorkedReply(request[0], request[1])};
}

std::vector<std::string> Texts(const ReadOutcome& outcome) {
    return {outcome.texts.begin(), outcome.texts.end()};
}

std::vector<std::string> FramesOf(const std::vector<GatewayBytes>& frames) {
    std::vector<std::string> texts;
    for (const GatewayBytes& frame : frames) texts.push_back(FrameText(frame));
    return texts;
}

ReadOutcome ReadThrough(ComPort& port, std::chrono::milliseconds replyBound = kReplyBound) {
    ReadSettings settings;
    settings.replyTimeout = replyBound;
    return ReadMeter(port, 1, "1", settings);
}

ReadOutcome ReadThrough(const std::string& link,
                        std::chrono::milliseconds replyBound = kReplyBound) {
    RoutedPort port = MakeSystemPort([link](int) { return link; });
    ReadOutcome outcome = ReadThrough(port, replyBound);
    EXPECT_FALSE(port.Open());
    return outcome;
}

struct Kind {
    const char* name;
    Framing framing;
    const char* scheme;
};
const Kind kKinds[] = {{"transparent", Framing::Rtu, "tcp://"},
                       {"Modbus TCP", Framing::ModbusTcp, "modbus-tcp://"}};

TEST(NetworkLinkRead, WorkedExampleReadsAsOverASerialLine) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        LoopbackGateway gateway(kind.framing, [framing = kind.framing](const GatewayBytes& r) {
            return WorkedAnswer(framing, r);
        });

        const ReadOutcome outcome = ReadThrough(gateway.Link());

        EXPECT_EQ(outcome.result, ReadResult::ValuesShown) << outcome.detail;
        EXPECT_EQ(Texts(outcome), kWorkedTexts);
        // The read sees the serial line's bytes whatever went over the network.
        EXPECT_EQ(FrameText(outcome.request), FrameText(kWorkedRequest));
        EXPECT_EQ(FrameText(outcome.reply), FrameText(kWorkedReply));
        const Bytes onTheWire =
            kind.framing == Framing::Rtu ? kWorkedRequest : MbapWorkedRequest(0x01);
        EXPECT_EQ(FramesOf(gateway.Requests()), std::vector<std::string>{FrameText(onTheWire)});
    }
}

// Many gateways serve one client at a time and refuse the next connection.
TEST(NetworkLinkRead, RefusedConnectionIsAPortInUse) {
    const RefusingPort refusing;
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::string link =
            kind.scheme + std::string("127.0.0.1:") + std::to_string(refusing.Port());

        const ReadOutcome outcome = ReadThrough(link);

        EXPECT_EQ(outcome.result, ReadResult::PortFailed);
        EXPECT_EQ(outcome.portError, ComPortErrorKind::PortBusy);
        EXPECT_EQ(outcome.message, kPortBusy);
        EXPECT_EQ(outcome.detail, link +
                                      ": connection refused: nothing listens there, or the "
                                      "gateway serves another client");
        EXPECT_TRUE(outcome.request.empty());
    }
}

TEST(NetworkLinkRead, MalformedLinkIsAPortThatDoesNotExist) {
    const struct {
        const char* link;
        const char* why;
    } cases[] = {
        {"tcp://127.0.0.1", "no port after the host (HOST:PORT)"},
        {"modbus-tcp://127.0.0.1:0", "the port is no number from 1 to 65535"},
        {"udp://127.0.0.1:4001", "unknown kind of link"},
        {"tcp://127.0.0.256:4001",
         "the host is no IPv4 address (four numbers 0 to 255, without leading zeros)"},
        {"tcp://127.1:4001",
         "the host is no IPv4 address (four numbers 0 to 255, without leading zeros)"},
        // What the resolver would take for 127.0.0.1.
        {"tcp://0x7f.1:4001",
         "the host is a number that the system would read as some IPv4 address; an IPv4 "
         "address is four decimal numbers 0 to 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const ReadOutcome outcome = ReadThrough(c.link);
        EXPECT_EQ(outcome.result, ReadResult::PortFailed);
        EXPECT_EQ(outcome.portError, ComPortErrorKind::NoSuchPort);
        EXPECT_EQ(outcome.message, kNoSuchPort);
        EXPECT_EQ(outcome.detail, std::string(c.link) + ": " + c.why +
                                      "; a link is tcp://HOST:PORT or modbus-tcp://HOST:PORT");
    }
}

// A zone that is no interface here: told so, not as the connection's "Invalid argument".
TEST(NetworkLinkRead, UnknownZoneIsAPortThatDoesNotExist) {
    for (const std::string zone : {"nosuch", "4000000000"}) {
        SCOPED_TRACE(zone);
        const std::string link = "modbus-tcp://[fe80::1%" + zone + "]:502";
        const ReadOutcome outcome = ReadThrough(link);
        EXPECT_EQ(outcome.result, ReadResult::PortFailed);
        EXPECT_EQ(outcome.portError, ComPortErrorKind::NoSuchPort);
        EXPECT_EQ(outcome.message, kNoSuchPort);
        EXPECT_EQ(outcome.detail,
                  link + ": the zone '" + zone + "' names no network interface of this machine");
    }
}

// A host that the lookup finds: localhost, which the system knows without a network.
TEST(NetworkLinkRead, HostNameIsLookedUp) {
    LoopbackGateway gateway(Framing::Rtu,
                            [](const GatewayBytes&) { return GatewayAnswer{kWorkedReply}; });
    const ReadOutcome outcome = ReadThrough("tcp://localhost:" + std::to_string(gateway.Port()));
    EXPECT_EQ(outcome.result, ReadResult::ValuesShown) << outcome.detail;
    EXPECT_EQ(Texts(outcome), kWorkedTexts);
}

// The connection gets no answer: the opening ends at its bound.
TEST(NetworkLinkRead, ConnectionWithoutAnswerEndsAtItsBound) {
    const UnansweredPort unanswered;
    try {
        NetworkLink link(unanswered.Link(), 200ms);
        link.SetOpen(true);
        ADD_FAILURE() << "connected";
    } catch (const EComPortError& error) {
        EXPECT_EQ(error.Kind(), ComPortErrorKind::NoSuchPort);
        EXPECT_EQ(error.Message(), kNoSuchPort);
        EXPECT_EQ(error.Detail(), unanswered.Link() +
                                      ": no answer to the connection within 200 ms: the gateway "
                                      "is off or not on this network, or a firewall drops the "
                                      "connection");
    }
}

TEST(NetworkLinkRead, SilentGatewayEndsAtTheReplyBound) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        LoopbackGateway gateway(kind.framing, [](const GatewayBytes&) { return GatewayAnswer{}; });

        const ReadOutcome outcome = ReadThrough(gateway.Link());

        EXPECT_EQ(outcome.result, ReadResult::NoReply);
        EXPECT_EQ(outcome.message, "Прибор не ответил (получено байт: 0 из 25)");
        EXPECT_TRUE(outcome.reply.empty());
        EXPECT_EQ(gateway.Requests().size(), 1U);
    }
}

// A gateway that closes the connection once it has answered something: a lost line, with the
// bytes that came before it.
TEST(NetworkLinkRead, ClosedConnectionIsALostLineWithWhatCameBefore) {
    const Bytes firstTen(kWorkedReply.begin(), kWorkedReply.begin() + 10);
    // Header, unit id and the PDU's first 9 bytes: the RTU reply's first 10.
    const Bytes mbapFirstTen = Joined({0x00, 0x01, 0x00, 0x00, 0x00, 0x17}, firstTen);
    const struct {
        const char* name;
        Framing framing;
        bool secondRead;  // the first read on the opening answered, the second's ends so
        Bytes sent;
        Bytes kept;
    } cases[] = {
        {"transparent, mid-reply", Framing::Rtu, false, firstTen, firstTen},
        {"transparent, before a later reply", Framing::Rtu, true, {}, {}},
        {"Modbus TCP, mid-reply", Framing::ModbusTcp, false, mbapFirstTen, firstTen},
        {"Modbus TCP, mid-header", Framing::ModbusTcp, false, {0x00, 0x01, 0x00, 0x00}, {}},
        {"Modbus TCP, before a later reply", Framing::ModbusTcp, true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int requests = 0;
        LoopbackGateway gateway(c.framing, [&c, &requests](const GatewayBytes& request) {
            if (c.secondRead && ++requests == 1) return WorkedAnswer(c.framing, request);
            return GatewayAnswer{c.sent, true};
        });
        RoutedPort port = MakeSystemPort([link = gateway.Link()](int) { return link; });
        ReadSettings settings;
        settings.replyTimeout = kHangLimit;
        port.SetOpen(true);
        if (c.secondRead) {
            EXPECT_EQ(ReadOnOpenPort(port, "1", settings).result, ReadResult::ValuesShown);
            port.DiscardInput();
        }

        const ReadOutcome outcome = ReadOnOpenPort(port, "1", settings);
        port.SetOpen(false);

        EXPECT_EQ(outcome.result, ReadResult::PortFailed);
        EXPECT_EQ(outcome.portError, ComPortErrorKind::HungUp);
        EXPECT_EQ(outcome.message, "the line " + gateway.Link() + " was lost (hang-up)");
        EXPECT_EQ(outcome.detail, gateway.Link() + ": the gateway closed the connection");
        EXPECT_EQ(FrameText(outcome.reply), FrameText(c.kept));
    }
}

// A gateway that serves another client turns this one away before answering anything: by
// closing at once, by saying so and closing (ser2net), or by taking the request and closing.
// That is a port in use, as a refused connection is.
TEST(NetworkLinkRead, ConnectionEndedBeforeAnyAnswerIsAPortInUse) {
    const std::string inUse = "Port already in use\r\n";
    const struct {
        const char* name;
        std::optional<GatewayTurnAway> turnAway;
        const char* said;
    } cases[] = {
        {"closed at once", GatewayTurnAway{}, ""},
        {"said so, then closed", GatewayTurnAway{Bytes(inUse.begin(), inUse.end())},
         " (\"Port already in use\")"},
        {"took the request, then closed", std::nullopt, ""},
    };
    for (const Kind& kind : kKinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            LoopbackGateway gateway(
                kind.framing,
                [](const GatewayBytes&) {
                    return GatewayAnswer{{}, true};
                },
                c.turnAway);

            const ReadOutcome outcome = ReadThrough(gateway.Link(), kHangLimit);

            EXPECT_EQ(outcome.result, ReadResult::PortFailed);
            EXPECT_EQ(outcome.portError, ComPortErrorKind::PortBusy);
            EXPECT_EQ(outcome.message, kPortBusy);
            EXPECT_EQ(outcome.detail, gateway.Link() +
                                          ": the gateway closed the connection at once" + c.said +
                                          ": it serves another client");
            // Its words are no reply.
            EXPECT_TRUE(outcome.reply.empty()) << FrameText(outcome.reply);
        }
    }
}

// Text held back as a busy gateway's words is the line's once the gateway sends more: a
// device's answer is never text, so the reply that follows such bytes comes whole after them.
TEST(NetworkLinkRead, TextBeforeAReplyReachesTheRead) {
    const std::string words = "hello";
    LoopbackGateway gateway(Framing::Rtu, [&words](const GatewayBytes&) {
        return GatewayAnswer{Joined(Bytes(words.begin(), words.end()), kWorkedReply)};
    });
    const ReadOutcome outcome = ReadThrough(gateway.Link(), kHangLimit);
    const Bytes sent = Joined(Bytes(words.begin(), words.end()), kWorkedReply);
    EXPECT_EQ(outcome.result, ReadResult::ReplyRejected);
    EXPECT_EQ(FrameText(outcome.reply), FrameText(Bytes(sent.begin(), sent.begin() + 25)));
}

// The reply for transaction 0x0101 with other values: one to an earlier request.
const Bytes kLateReply = [] {
    Bytes frame = MbapWorkedReply(0x01, 0x01);
    frame[9] = 0x99;
    return frame;
}();

TEST(NetworkLinkRead, AnswerToAnotherTransactionIsNoAnswer) {
    LoopbackGateway gateway(Framing::ModbusTcp,
                            [](const GatewayBytes&) { return GatewayAnswer{kLateReply}; });
    const ReadOutcome outcome = ReadThrough(gateway.Link());
    EXPECT_EQ(outcome.result, ReadResult::NoReply);
    EXPECT_TRUE(outcome.reply.empty()) << FrameText(outcome.reply);
}

// Two requests on one opening: the first unanswered, the answer to it coming late, right
// before the second's.
TEST(NetworkLinkRead, LateAnswerToAnEarlierRequestIsSkipped) {
    int requests = 0;
    LoopbackGateway gateway(Framing::ModbusTcp, [&requests](const GatewayBytes& request) {
        if (++requests == 1) return GatewayAnswer{};
        Bytes late = MbapWorkedReply(0x00, 0x01);
        late[9] = 0x99;
        return GatewayAnswer{Joined(late, MbapWorkedReply(request[0], request[1]))};
    });
    RoutedPort port = MakeSystemPort([link = gateway.Link()](int) { return link; });
    port.SetOpen(true);
    port.PutBlock(kWorkedRequest.data(), kWorkedRequest.size());
    EXPECT_FALSE(port.WaitForChar(kReplyBound));
    port.PutBlock(kWorkedRequest.data(), kWorkedRequest.size());

    Bytes reply(25);
    const std::size_t got = ReceiveBytes(
        port, 25, reply.data(),
        SystemTickClock().Now() + std::chrono::duration_cast<std::chrono::milliseconds>(kHangLimit),
        SystemTickClock());

    EXPECT_EQ(got, 25U);
    EXPECT_EQ(FrameText(reply), FrameText(kWorkedReply));
    EXPECT_FALSE(port.CharReady());
    // A transaction of its own for each request.
    EXPECT_EQ(FramesOf(gateway.Requests()),
              (std::vector<std::string>{FrameText(MbapWorkedRequest(0x01)),
                                        FrameText(MbapWorkedRequest(0x02))}));
    port.SetOpen(false);
}

// A transparent gateway behind a modbus-tcp:// link answers with the RTU frame.
TEST(NetworkLinkRead, AnswerThatIsNoModbusTcpFailsTheLine) {
    LoopbackGateway gateway(Framing::ModbusTcp,
                            [](const GatewayBytes&) { return GatewayAnswer{kWorkedReply}; });
    const ReadOutcome outcome = ReadThrough(gateway.Link(), kHangLimit);
    EXPECT_EQ(outcome.result, ReadResult::PortFailed);
    EXPECT_EQ(outcome.portError, ComPortErrorKind::LineFailed);
    EXPECT_EQ(outcome.detail, gateway.Link() +
                                  ": the gateway's answer is no Modbus TCP frame (its protocol "
                                  "id is not 0); a gateway in transparent mode is "
                                  "tcp://HOST:PORT");
    EXPECT_TRUE(outcome.reply.empty());
}

// Reads that follow each other on one opening start as a new opening would.
TEST(NetworkLinkRead, DiscardingDropsWhatWaits) {
    LoopbackGateway gateway(Framing::Rtu, [](const GatewayBytes&) {
        // One write, so that both copies come in one segment: all of it waits at once.
        return GatewayAnswer{Joined(kWorkedReply, kWorkedReply)};
    });
    RoutedPort port = MakeSystemPort([link = gateway.Link()](int) { return link; });
    port.SetOpen(true);
    port.PutBlock(kWorkedRequest.data(), kWorkedRequest.size());
    ASSERT_TRUE(port.WaitForChar(kHangLimit));
    EXPECT_EQ(port.GetChar(), 0x01);

    port.DiscardInput();

    EXPECT_FALSE(port.CharReady());
    port.SetOpen(false);
}

// As on a serial line: a click that waited while the read ran is handled as the port
// closes, and finds it in use.
TEST(NetworkLinkRead, ClickWaitingDuringTheReadFindsThePortInUse) {
    LoopbackGateway gateway(Framing::Rtu,
                            [](const GatewayBytes&) { return GatewayAnswer{kWorkedReply}; });
    RoutedPort port = MakeSystemPort([link = gateway.Link()](int) { return link; });
    // As the window lets its pending events run while the port closes.
    port.SetWhileClosing([] { QCoreApplication::processEvents(); });
    std::optional<ReadResult> waited;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { waited = ReadThrough(port).result; },
        Qt::QueuedConnection);

    const ReadOutcome outcome = ReadThrough(port);

    EXPECT_EQ(outcome.result, ReadResult::ValuesShown) << outcome.detail;
    EXPECT_EQ(waited, ReadResult::PortInUse);
    EXPECT_EQ(gateway.Requests().size(), 1U);
    EXPECT_FALSE(port.Open());
}

}  // namespace
}  // namespace vr52::test
