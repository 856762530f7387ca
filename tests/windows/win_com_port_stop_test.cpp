// Ctrl+C ends a wait on the line at once: a program of its own, since a stop, once arrived,
// stays for the whole process.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "port/stop_signals.h"
#include "port/win_com_port.h"
#include "protocol/read_request.h"

namespace vr52::test {
namespace {

TEST(WinComPortStop, CtrlCEndsTheWaitForAReply) {
    const char* com = std::getenv("VR52_TEST_COM");
    if (com == nullptr) GTEST_SKIP() << "VR52_TEST_COM names no COM port with the simulator";
    InstallStopSignals();
    WinComPort port([device = std::string(com)](int) { return device; });
    port.SetOpen(true);
    // Address 2 never answers: only the stop can end this wait before its minute is up.
    const ReadRequest request = BuildReadRequest(2);
    port.PutBlock(request.data(), request.size());
    std::atomic<bool> pressed{false};
    std::thread pressing([&pressed] {
        Sleep(200);
        pressed = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    });
    std::string failure;
    try {
        port.WaitForChar(std::chrono::minutes(1));
    } catch (const EComPortError& error) {
        EXPECT_EQ(error.Kind(), ComPortErrorKind::Interrupted);
        failure = error.Message();
    }
    pressing.join();
    // Ctrl+C reaches only the processes of a console (under Wine: one on a terminal).
    ASSERT_TRUE(pressed) << "no console to press Ctrl+C in";
    EXPECT_EQ(failure, "interrupted by SIGINT");
    EXPECT_EQ(StopSignal(), SIGINT);
}

}  // namespace
}  // namespace vr52::test
