// The port that a port number stands for is chosen at each opening from the device its namer
// gives then: a real pseudo-terminal answered by the device simulator, a gateway on the
// loopback, and a link that cannot be used. The worked example is the meter documentation's.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "port/system_port.h"
#include "reader/read_meter.h"
#include "support/caught_error.h"
#include "support/frame_text.h"
#include "support/loopback_gateway.h"
#include "support/sim_process.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

using Framing = LoopbackGateway::Framing;

// A serial device and a gateway that both answer the worked request, and a port whose number
// names whichever `assigned` holds at its opening.
class RoutedPortTest : public ::testing::Test {
  protected:
    ReadOutcome Read() { return ReadMeter(port_, 1, "1", ReadSettings{}); }

    SimProcess sim_;
    LoopbackGateway gateway_{
        Framing::ModbusTcp, [](const GatewayBytes& request) {
            return GatewayAnswer{Joined({request[0], request[1], 0x00, 0x00, 0x00, 0x17},
                                        Bytes(kWorkedReply.begin(), kWorkedReply.end() - 2))};
        }};
    std::string assigned_;
    RoutedPort port_ = MakeSystemPort([this](int) { return assigned_; });
};

TEST_F(RoutedPortTest, AssignmentChangedBetweenOpeningsOpensEachInTurn) {
    const std::string serial = sim_.DevicePath();
    const std::string link = gateway_.Link();
    std::size_t serialReads = 0;
    std::size_t linkReads = 0;
    for (const std::string& device : {serial, link, serial, link}) {
        SCOPED_TRACE(device);
        assigned_ = device;
        const std::size_t logged = sim_.LogSize();

        const ReadOutcome outcome = Read();

        EXPECT_EQ(outcome.result, ReadResult::ValuesShown) << outcome.detail;
        EXPECT_EQ(std::vector<std::string>(outcome.texts.begin(), outcome.texts.end()),
                  kWorkedTexts);
        EXPECT_EQ(port_.Device(), device);
        EXPECT_FALSE(port_.Open());
        // The request went where the number led, and only there.
        (device == link ? linkReads : serialReads) += 1;
        EXPECT_EQ(gateway_.Requests().size(), linkReads);
        if (device == serial) {
            EXPECT_TRUE(sim_.WaitForLog("request ", logged)) << sim_.Log();
        } else {
            EXPECT_EQ(sim_.Log().find("request ", logged), std::string::npos) << sim_.Log();
        }
    }
}

// Any scheme opens a network link, which refuses a malformed one as a missing port; the next
// opening goes where the number leads then.
TEST_F(RoutedPortTest, MalformedLinkIsAPortThatDoesNotExist) {
    for (const char* malformed : {"tcp://127.0.0.1", "udp://127.0.0.1:4001", "modbus-tcp://:502"}) {
        SCOPED_TRACE(malformed);
        assigned_ = malformed;
        const CaughtError caught = CaughtFrom([this] { port_.SetOpen(true); });
        EXPECT_EQ(caught.type, "EComPortError");
        EXPECT_EQ(caught.message, "ie_BadId - Specified comport doesn't exist");
        EXPECT_FALSE(port_.Open());

        assigned_ = gateway_.Link();
        EXPECT_EQ(Read().result, ReadResult::ValuesShown);
    }
}

// What a window lets run as the port closes runs for a network link as for a serial line,
// once per closing, with the port still open and in use.
TEST_F(RoutedPortTest, ClosingHookRunsForEitherPort) {
    for (const std::string& device : {sim_.DevicePath(), gateway_.Link()}) {
        SCOPED_TRACE(device);
        assigned_ = device;
        std::vector<bool> openWhileClosing;
        std::optional<ReadResult> nested;
        port_.SetWhileClosing([&] {
            openWhileClosing.push_back(port_.Open());
            nested = Read().result;
        });
        port_.SetOpen(true);
        ASSERT_TRUE(port_.Open());

        port_.SetOpen(false);

        EXPECT_EQ(openWhileClosing, std::vector<bool>{true});
        EXPECT_EQ(nested, ReadResult::PortInUse);
        EXPECT_FALSE(port_.Open());
    }
}

}  // namespace
}  // namespace vr52::test
