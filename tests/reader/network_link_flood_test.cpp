// A Modbus TCP gateway that answers each request with an endless stream of well-formed frames
// of another transaction: every read on the link still ends by its own deadline with no reply,
// at a bounded cost (the link skips so much and then reads no more until the next request),
// the discarding between two reads ends, and a stop ends the read. A link that skipped without
// bound could loop in its look for a byte as long as the flood lasts, so each case runs in a
// forked child with a limit, whose exit status is the number of its first failed check.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <utility>

#include "port/routed_port.h"
#include "port/stop_signals.h"
#include "reader/read_meter.h"
#include "support/blocked_thread.h"
#include "support/child_process.h"
#include "support/frame_text.h"
#include "support/hang_limit.h"
#include "support/loopback_gateway.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Framing = LoopbackGateway::Framing;

// Each read's own bound after its request; a read may take this plus what only a hang reaches.
// Long enough for a reader that skips without end to take far more than the sockets hold.
constexpr auto kReplyBound = 1s;
// The child's limit, past every read's bound in it.
constexpr auto kChildLimit = 4 * kHangLimit;

int InChild(const std::function<int()>& body) {
    return ChildProcess::Forked(body, ChildOptions().InheritAll()).Wait(kChildLimit);
}

// The worked reply as an answer to transaction 0xEE01, which the link never uses first: a
// megabyte of them in each write, so that the gateway sends far faster than a reader takes
// them and the reader's socket never runs dry.
constexpr int kFloodFrames = 36 * 1024;

GatewayBytes FloodOfAnotherTransaction() {
    const Bytes frame = Joined({0xEE, 0x01, 0x00, 0x00, 0x00, 0x17},
                               Bytes(kWorkedReply.begin(), kWorkedReply.end() - 2));
    GatewayBytes flood;
    for (int i = 0; i < kFloodFrames; ++i) flood.insert(flood.end(), frame.begin(), frame.end());
    return flood;
}

constexpr std::uint64_t kFloodBytes = kFloodFrames * 29ULL;
// What the link skips of other transactions' frames in one read.
constexpr std::uint64_t kSkippedPerRead = 64 * 1024;

// The largest receive and send buffers that this system lets a TCP socket grow to: what one
// connection can hold on its way, whoever reads it.
std::uint64_t MostBufferedBytes() {
    std::uint64_t total = 0;
    for (const char* file : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
        std::ifstream limits(file);
        std::uint64_t least = 0;
        std::uint64_t initial = 0;
        std::uint64_t most = 0;
        limits >> least >> initial >> most;
        total += most;
    }
    return total;
}

GatewayAnswer Flooding(const GatewayBytes&) {
    return GatewayAnswer{{}, false, FloodOfAnotherTransaction()};
}

ReadSettings WithBound(std::chrono::milliseconds bound) {
    ReadSettings settings;
    settings.replyTimeout = bound;
    return settings;
}

// 0 when the read ended without a reply within its bound plus the hang limit.
int EndsWithoutReply(const std::function<ReadOutcome()>& read) {
    const Clock::time_point start = Clock::now();
    const ReadOutcome outcome = read();
    if (Clock::now() - start > kReplyBound + kHangLimit) return 20;
    if (outcome.result != ReadResult::NoReply) return 21;
    if (!outcome.reply.empty()) return 22;
    return 0;
}

TEST(NetworkLinkFlood, ReadsOnOneOpeningEndWithoutReplyByTheirDeadline) {
    EXPECT_EQ(
        0, InChild([] {
            LoopbackGateway gateway(Framing::ModbusTcp, Flooding);
            RoutedComPort port([link = gateway.Link()](int) { return link; });
            port.SetOpen(true);
            const auto read = [&port] { return ReadOnOpenPort(port, "1", WithBound(kReplyBound)); };
            if (const int failed = EndsWithoutReply(read)) return failed;
            // Between two reads of a poll, as line_read does: the flood goes on.
            port.DiscardInput();
            if (const int failed = EndsWithoutReply(read)) return failed + 10;
            port.SetOpen(false);
            // The link skips a bounded amount per read and then reads no more: the
            // gateway gets rid of no more than that and what the sockets hold.
            if (gateway.FloodedBytes() > MostBufferedBytes() + 2 * (kSkippedPerRead + kFloodBytes))
                return 2;
            if (gateway.Requests().size() != 2) return 1;
            return 0;
        }));
}

// The stop comes once the request has come and the reader then waits in the system: after the
// flood has cost it what it may skip, while the gateway would send more. A reader that never
// stops skipping never waits; the stop then comes at the hang limit, and must end the read all
// the same.
TEST(NetworkLinkFlood, StopSignalEndsAReadDuringTheFlood) {
    EXPECT_EQ(
        0, InChild([] {
            InstallStopSignals();
            std::promise<void> requested;
            LoopbackGateway gateway(Framing::ModbusTcp,
                                    [&requested, first = true](const GatewayBytes& r) mutable {
                                        if (std::exchange(first, false)) requested.set_value();
                                        return Flooding(r);
                                    });
            RoutedComPort port([link = gateway.Link()](int) { return link; });
            const pid_t reader = ThisThreadId();
            std::thread stopping([reader, request = requested.get_future()] {
                request.wait_for(kHangLimit);
                WaitUntilWaitingOnDescriptors(reader, kHangLimit);
                ::kill(::getpid(), SIGTERM);
            });
            const ReadOutcome outcome = ReadMeter(port, 1, "1", WithBound(std::chrono::hours(1)));
            stopping.join();
            if (outcome.result != ReadResult::PortFailed) return 1;
            if (outcome.portError != ComPortErrorKind::Interrupted) return 2;
            if (outcome.message != "interrupted by SIGTERM") return 3;
            if (gateway.Requests().size() != 1) return 4;
            return 0;
        }));
}

}  // namespace
}  // namespace vr52::test
