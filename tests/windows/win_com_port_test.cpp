// The Win32 serial port against a device on a real COM port: under Wine, a port that the
// prefix's registry maps onto the simulator's pseudo-terminal (scripts/test-windows.sh).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "port/system_com_ports.h"
#include "port/win_com_port.h"
#include "protocol/read_request.h"
#include "support/worked_example.h"
#include "texts/texts.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;

// The COM port with the simulator answering at address 1; the tests that need it skip
// without it.
std::string SimulatedPort() {
    const char* port = std::getenv("VR52_TEST_COM");
    return port == nullptr ? std::string() : std::string(port);
}

// Wine opens a COM port as a plain POSIX descriptor and does not refuse a second handle, as
// Windows' serial driver does.
bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

WinComPort PortOn(const std::string& device) {
    return WinComPort([device](int) { return device; });
}

struct PortFailure {
    ComPortErrorKind kind;
    std::string message;
    std::string detail;
};

// How opening `port` failed; nullopt when it opened.
std::optional<PortFailure> OpeningFailure(WinComPort& port) {
    try {
        port.SetOpen(true);
    } catch (const EComPortError& error) {
        return PortFailure{error.Kind(), error.Message(), error.Detail()};
    }
    return std::nullopt;
}

// Sends the request for `address` and takes what comes until `count` bytes or a wait of
// `quiet` passes without one.
std::vector<std::uint8_t> Exchange(WinComPort& port, int address, std::size_t count,
                                   std::chrono::milliseconds quiet) {
    const ReadRequest request = BuildReadRequest(address);
    port.PutBlock(request.data(), request.size());
    std::vector<std::uint8_t> reply;
    while (reply.size() < count && port.WaitForChar(quiet)) {
        while (reply.size() < count && port.CharReady()) reply.push_back(port.GetChar());
    }
    return reply;
}

TEST(WinComPort, ReadsTheWorkedReplyFromTheDevice) {
    const std::string com = SimulatedPort();
    if (com.empty()) GTEST_SKIP() << "VR52_TEST_COM names no COM port with the simulator";
    WinComPort port = PortOn(com);
    port.SetOpen(true);
    ASSERT_TRUE(port.Open());
    port.SetBaud(19200);
    port.SetParity(Parity::pNone);
    port.SetDataBits(8);
    EXPECT_EQ(Exchange(port, 1, kWorkedReply.size(), 2000ms), kWorkedReply);
    // Nothing more follows the reply.
    EXPECT_FALSE(port.CharReady());
    port.SetOpen(false);
    EXPECT_FALSE(port.Open());
}

TEST(WinComPort, ASilentAddressEndsTheWaitWithNothing) {
    const std::string com = SimulatedPort();
    if (com.empty()) GTEST_SKIP() << "VR52_TEST_COM names no COM port with the simulator";
    WinComPort port = PortOn(com);
    port.SetOpen(true);
    EXPECT_TRUE(Exchange(port, 2, kWorkedReply.size(), 300ms).empty());
    // The line still works after the silence.
    EXPECT_EQ(Exchange(port, 1, kWorkedReply.size(), 2000ms), kWorkedReply);
}

TEST(WinComPort, ASecondOpeningIsRefusedAsInUse) {
    const std::string com = SimulatedPort();
    if (com.empty()) GTEST_SKIP() << "VR52_TEST_COM names no COM port with the simulator";
    if (UnderWine()) GTEST_SKIP() << "Wine shares COM ports; only Windows' driver refuses";
    WinComPort first = PortOn(com);
    first.SetOpen(true);
    WinComPort second = PortOn(com);
    const std::optional<PortFailure> failure = OpeningFailure(second);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, ComPortErrorKind::PortBusy);
    EXPECT_EQ(failure->message, kPortBusyMessage);
    EXPECT_FALSE(second.Open());
    // Released, the port opens again.
    first.SetOpen(false);
    second.SetOpen(true);
    EXPECT_TRUE(second.Open());
}

TEST(WinComPort, APortThatDoesNotExistIsNamedAsSuch) {
    WinComPort port = PortOn("COM97");
    const std::optional<PortFailure> failure = OpeningFailure(port);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, ComPortErrorKind::NoSuchPort);
    EXPECT_EQ(failure->message, kNoSuchPortMessage);
    EXPECT_NE(failure->detail.find("COM97"), std::string::npos) << failure->detail;
    EXPECT_FALSE(port.Open());
}

// Win32's RS-485 mode is RTS on only while sending, without delays: delays are refused before
// the device is touched (a port that does not exist is not even looked for). A driver with RTS
// toggle reads as any opening does; one without it (Wine's) fails the opening with what to do,
// and the port then opens without the mode. Only a real UART shows RTS switched around the
// sending.
TEST(WinComPort, TheRs485ModeIsRtsToggleWithoutDelays) {
    WinComPort delayed([](int) { return std::string("COM97"); }, Rs485Settings{1, 0});
    const std::optional<PortFailure> refused = OpeningFailure(delayed);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind, ComPortErrorKind::CannotOpen);
    EXPECT_EQ(refused->detail,
              "Windows has no delays for RTS around sending, only RTS on while sending; leave "
              "--rs485-delays at 0,0");
    EXPECT_FALSE(delayed.Open());

    const std::string com = SimulatedPort();
    if (com.empty()) GTEST_SKIP() << "VR52_TEST_COM names no COM port with the simulator";
    WinComPort port([com](int) { return com; }, Rs485Settings{});
    const std::optional<PortFailure> failure = OpeningFailure(port);
    if (UnderWine()) {
        ASSERT_TRUE(failure.has_value()) << "Wine has no RTS toggle";
    }
    if (failure) {
        EXPECT_EQ(failure->kind, ComPortErrorKind::CannotOpen);
        EXPECT_EQ(failure->message.rfind("cannot open " + com + ": no RS-485 mode (", 0), 0u)
            << failure->message;
        EXPECT_EQ(failure->detail.rfind("no RS-485 mode (", 0), 0u) << failure->detail;
        EXPECT_NE(failure->detail.find("need no --rs485"), std::string::npos) << failure->detail;
        EXPECT_FALSE(port.Open());
        WinComPort plain = PortOn(com);
        plain.SetOpen(true);
        EXPECT_EQ(Exchange(plain, 1, kWorkedReply.size(), 2000ms), kWorkedReply);
        return;
    }
    EXPECT_EQ(Exchange(port, 1, kWorkedReply.size(), 2000ms), kWorkedReply);
    port.SetOpen(false);
}

TEST(WinComPort, DevicePathsAreTheSystemsNamespace) {
    EXPECT_EQ(WindowsDevicePath("COM1"), "\\\\.\\COM1");
    EXPECT_EQ(WindowsDevicePath("COM10"), "\\\\.\\COM10");
    EXPECT_EQ(WindowsDevicePath("\\\\.\\COM3"), "\\\\.\\COM3");
}

TEST(SystemComPorts, TheMappedPortIsListedWithItsDriverDevice) {
    const std::string com = SimulatedPort();
    if (com.empty()) GTEST_SKIP() << "VR52_TEST_COM names no COM port with the simulator";
    const std::vector<SystemComPort> ports = SystemComPorts();
    const auto found = std::find_if(ports.begin(), ports.end(),
                                    [&](const SystemComPort& port) { return port.name == com; });
    ASSERT_NE(found, ports.end()) << com << " is not among " << ports.size() << " port(s)";
    EXPECT_EQ(found->device.rfind("\\Device\\", 0), 0u) << found->device;
}

TEST(SystemComPorts, AreOrderedByNumberWithOtherNamesLast) {
    std::vector<SystemComPort> ports;
    for (const char* name : {"COM10", "Bluetooth", "com2", "COM1", "COMX", "COM3"}) {
        ports.emplace_back().name = name;
    }
    OrderByNumber(ports);
    std::vector<std::string> names;
    for (const SystemComPort& port : ports) names.push_back(port.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"COM1", "com2", "COM3", "COM10", "Bluetooth", "COMX"}));
}

}  // namespace
}  // namespace vr52::test
