// The X client of the window tests: a server that stops answering (stopped, or starved on a
// busy machine) must fail its waits within their bounds, not hang the test.

#include "x_display.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>

#include "support/child_process.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;
using test::ChildOptions;
using test::ChildProcess;

TEST(XClientTest, AServerThatStopsAnsweringFailsTheWaitsInsteadOfHangingThem) {
    XServer server;
    XClient client(server.Display());
    ASSERT_EQ(kill(server.Pid(), SIGSTOP), 0);
    // In a copy of this process, so that a wait that hangs fails the test instead.
    ChildProcess asking = ChildProcess::Forked(
        [&] {
            const bool noWindow = client.WaitForWindow("no such window", 1s) == 0;
            return noWindow ? 0 : 1;
        },
        ChildOptions().InheritAll());
    const std::optional<int> status = asking.WaitFor(kHangLimit);
    if (!status) asking.Kill();
    kill(server.Pid(), SIGCONT);
    ASSERT_TRUE(status.has_value()) << "a question to the stopped server hung";
    EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace vr52::test
