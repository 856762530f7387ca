// --echo: the simulator as a two-wire RS-485 adapter that hears itself. Every byte the reader
// writes comes back to it at once, before the device's reply; on a pseudo-terminal, a device
// and over --tcp, each spoken to by a raw client. Expected frames are the manual's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_client.h"
#include "protocol/read_request.h"
#include "pseudo_terminal.h"
#include "reference_frames.h"
#include "support/sim_process.h"
#include "tcp_client.h"
#include "write_all.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

// The same rows on every line: the worked example, a request for nobody (echoed, never
// answered) and a request in two writes, each piece echoed as it comes, before the request
// is even whole. The exact bytes of the row after each show that nothing else came.
template <typename Client>
void ExpectEchoBeforeEachReply(const SimProcess& sim, Client& client) {
    const struct {
        const char* name;
        std::vector<Bytes> writes;
        Bytes reply;  // empty: none
        std::string log;
    } rows[] = {
        {"the worked example", {kWorkedRequest}, kWorkedReply, "echoed 01 03 01 04 00 0A 85 F0\n"},
        {"another address",
         {RequestFor(2)},
         {},
         "no reply: request for address 2, this device is 1\n"},
        {"in two writes",
         {Slice(kWorkedRequest, 0, 3), Slice(kWorkedRequest, 3, 8)},
         kWorkedReply,
         "echoed 04 00 0A 85 F0\n"},
        {"the worked example again",
         {kWorkedRequest},
         kWorkedReply,
         "echoed 01 03 01 04 00 0A 85 F0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t mark = sim.LogSize();
        for (const Bytes& piece : row.writes) {
            client.Write(piece);
            EXPECT_EQ(client.Read(piece.size()), piece);
        }
        if (!row.reply.empty()) {
            EXPECT_EQ(client.Read(row.reply.size()), row.reply);
        }
        EXPECT_TRUE(sim.WaitForLog(row.log, mark)) << sim.Log();
    }
    EXPECT_TRUE(client.ReadFor(100ms).empty());
}

TEST(Vr52SimEcho, OnAPseudoTerminal) {
    SimProcess sim({"--echo"});
    LineClient client(sim.DevicePath());
    ExpectEchoBeforeEachReply(sim, client);
}

TEST(Vr52SimEcho, OverTcp) {
    SimProcess sim({"--tcp", "0", "--echo"});
    EXPECT_TRUE(sim.WaitForLog(" with echo at address 1\n")) << sim.Log();
    TcpClient client(sim.DevicePath());
    ExpectEchoBeforeEachReply(sim, client);
}

// A real adapter's line, played by a pseudo-terminal of the test's own: the far end hears
// its request, then the reply.
TEST(Vr52SimEcho, OnADevice) {
    const PseudoTerminal adapter = OpenPseudoTerminal();
    SimProcess sim({"--device", adapter.slavePath, "--echo"});
    ASSERT_EQ(WriteAll(adapter.master.Get(), kWorkedRequest), kWorkedRequest.size());
    const Bytes bytes = ReadWithin(adapter.master.Get(), 33, kHangLimit);
    ASSERT_EQ(bytes.size(), 33U);
    EXPECT_EQ(Slice(bytes, 0, 8), kWorkedRequest);
    EXPECT_EQ(Slice(bytes, 8, 33), kWorkedReply);
}

// Noise due after the opening was on the line before the reader's request, so it comes
// before the echo too, even for a request written at once.
TEST(Vr52SimEcho, NoiseComesBeforeTheEcho) {
    SimProcess sim({"--echo", "--noise", "4"});
    LineClient client(sim.DevicePath());
    client.Write(kWorkedRequest);
    const Bytes bytes = client.Read(4 + 8 + 25);
    ASSERT_EQ(bytes.size(), 37U);
    EXPECT_EQ(Slice(bytes, 4, 12), kWorkedRequest);
    EXPECT_EQ(Slice(bytes, 12, 37), kWorkedReply);
    EXPECT_TRUE(sim.WaitForLog("noise sent: ")) << sim.Log();
}

}  // namespace
}  // namespace vr52::test
