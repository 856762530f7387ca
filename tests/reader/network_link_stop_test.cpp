// A stop signal ends every wait of a network link at once: the reply's, the connection's, and
// a read that it finds arrived already. Where the stop must come while the link waits (not
// before, which the check at each wait's start would see), it is raised only once the waiting
// thread is blocked in the system. A stop, once arrived, stays for the whole process, so
// each case runs in a forked child whose exit status is the number of its first failed check.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "port/network_link.h"
#include "port/routed_port.h"
#include "port/stop_signals.h"
#include "reader/read_meter.h"
#include "support/blocked_thread.h"
#include "support/caught_error.h"
#include "support/child_process.h"
#include "support/hang_limit.h"
#include "support/loopback_gateway.h"
#include "support/unanswered_port.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

using Framing = LoopbackGateway::Framing;

// Far beyond the child's limit, so that only the stop ends the waits below: one that missed it
// leaves the child to be killed at its limit, which fails the case.
constexpr std::chrono::milliseconds kWaitBound = std::chrono::hours(1);

int InChild(const std::function<int()>& body) {
    return ChildProcess::Forked(body, ChildOptions().InheritAll()).Wait(kHangLimit);
}

ReadOutcome ReadThrough(const std::string& link) {
    RoutedComPort port([link](int) { return link; });
    ReadSettings settings;
    settings.replyTimeout = kWaitBound;
    return ReadMeter(port, 1, "1", settings);
}

// 0 when the read ended by the stop `name`, else which check failed.
int InterruptedBy(const ReadOutcome& outcome, const std::string& name) {
    if (outcome.result != ReadResult::PortFailed) return 10;
    if (outcome.portError != ComPortErrorKind::Interrupted) return 11;
    if (outcome.message != "interrupted by " + name) return 12;
    return 0;
}

TEST(NetworkLinkStop, StopSignalEndsTheWaitForTheReply) {
    for (const Framing framing : {Framing::Rtu, Framing::ModbusTcp}) {
        SCOPED_TRACE(framing == Framing::Rtu ? "transparent" : "Modbus TCP");
        EXPECT_EQ(0, InChild([framing] {
                      InstallStopSignals();
                      // The gateway takes the request and stops the reader instead of
                      // answering.
                      LoopbackGateway gateway(framing, [](const GatewayBytes&) {
                          ::kill(::getpid(), SIGTERM);
                          return GatewayAnswer{};
                      });
                      const ReadOutcome outcome = ReadThrough(gateway.Link());
                      if (gateway.Requests().size() != 1) return 1;
                      return InterruptedBy(outcome, "SIGTERM");
                  }));
    }
}

// Raises `signal` once thread `tid` waits in the system; `waited` says whether it did.
std::thread StopOnceWaiting(pid_t tid, int signal, bool& waited) {
    return std::thread([tid, signal, &waited] {
        waited = WaitUntilWaitingOnDescriptors(tid, kHangLimit);
        ::kill(::getpid(), signal);
    });
}

TEST(NetworkLinkStop, StopSignalWakesTheWaitForAByte) {
    for (const Framing framing : {Framing::Rtu, Framing::ModbusTcp}) {
        SCOPED_TRACE(framing == Framing::Rtu ? "transparent" : "Modbus TCP");
        EXPECT_EQ(0, InChild([framing] {
                      InstallStopSignals();
                      LoopbackGateway gateway(framing,
                                              [](const GatewayBytes&) { return GatewayAnswer{}; });
                      NetworkLink link(gateway.Link());
                      link.Send(kWorkedRequest.data(), kWorkedRequest.size());
                      bool waited = false;
                      std::thread stopping = StopOnceWaiting(ThisThreadId(), SIGTERM, waited);
                      const CaughtError caught = CaughtFrom([&] { link.WaitForByte(kWaitBound); });
                      stopping.join();
                      if (!waited) return 1;
                      if (caught.type != "EComPortError") return 2;
                      if (caught.message != "interrupted by SIGTERM") return 3;
                      return 0;
                  }));
    }
}

TEST(NetworkLinkStop, StopSignalWakesAConnectionWithoutAnswer) {
    EXPECT_EQ(0, InChild([] {
                  InstallStopSignals();
                  const UnansweredPort unanswered;
                  bool waited = false;
                  std::thread stopping = StopOnceWaiting(ThisThreadId(), SIGINT, waited);
                  const CaughtError caught =
                      CaughtFrom([&] { NetworkLink link(unanswered.Link(), kWaitBound); });
                  stopping.join();
                  if (!waited) return 1;
                  if (caught.type != "EComPortError") return 2;
                  if (caught.message != "interrupted by SIGINT") return 3;
                  return 0;
              }));
}

// A stop that came before the read: nothing is sent.
TEST(NetworkLinkStop, ReadAfterAStopSendsNothing) {
    EXPECT_EQ(0, InChild([] {
                  InstallStopSignals();
                  LoopbackGateway gateway(Framing::Rtu,
                                          [](const GatewayBytes&) { return GatewayAnswer{}; });
                  ::raise(SIGHUP);
                  const ReadOutcome outcome = ReadThrough(gateway.Link());
                  if (!gateway.Requests().empty()) return 1;
                  if (!outcome.request.empty()) return 2;
                  return InterruptedBy(outcome, "SIGHUP");
              }));
}

}  // namespace
}  // namespace vr52::test
