// The port is opened not shared: another program that holds the device, with or without a
// lock file, refuses our opening, and one adapter reached through two names has one owner.
// The devices are pseudo-terminals whose master side the test holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "port/lock_file.h"
#include "port/serial_port.h"
#include "pseudo_terminal.h"
#include "support/child_process.h"
#include "support/temporary_folder.h"

namespace vr52::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kPortBusy[] = "ie_Open - device already open";
// Only a hung holder takes this long to say that it holds the device.
constexpr auto kHangLimit = 60s;

std::unique_ptr<ApdComPort> PortOn(const std::string& device) {
    return std::make_unique<ApdComPort>([device](int) { return device; });
}

// What an opening threw; nullopt when the port opened.
struct Refusal {
    ComPortErrorKind kind;
    std::string message;
};
std::optional<Refusal> TryOpen(ApdComPort& port) {
    try {
        port.SetOpen(true);
    } catch (const EComPortError& error) {
        return Refusal{error.Kind(), error.Message()};
    }
    return std::nullopt;
}

void ExpectBusy(ApdComPort& port) {
    const std::optional<Refusal> refusal = TryOpen(port);
    ASSERT_TRUE(refusal) << "opened although the device is held";
    EXPECT_EQ(refusal->kind, ComPortErrorKind::PortBusy);
    EXPECT_EQ(refusal->message, kPortBusy);
    EXPECT_FALSE(port.Open());
}

void ExpectOpens(ApdComPort& port) {
    const std::optional<Refusal> refusal = TryOpen(port);
    EXPECT_FALSE(refusal) << refusal->message;
    EXPECT_TRUE(port.Open());
    port.SetOpen(false);
}

TEST(PortExclusiveTest, AnotherProgramHoldingTheDeviceRefusesTheOpening) {
    const struct {
        const char* name;
        std::vector<std::string> options;
    } cases[] = {
        {"held the reader's way", {}},
        {"bare open without any lock, like cat", {"--plain"}},
        {"bare open with an advisory lock", {"--flock"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const PseudoTerminal line = OpenPseudoTerminal();
        std::vector<std::string> arguments = {VR52_PORT_HOLDER};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        arguments.push_back(line.slavePath);
        ChildProcess holder(arguments);
        ASSERT_EQ(holder.ReadLine(kHangLimit), "open") << holder.ErrorText();
        const auto port = PortOn(line.slavePath);

        ExpectBusy(*port);

        holder.CloseInput();
        EXPECT_EQ(holder.Wait(), 0);
        // Free again: the next opening works at once.
        ExpectOpens(*port);
    }
}

// Holds the line's slave open in a forked child, which keeps or drops the master side that
// it has from the test; says "open" and holds it until the test closes its input.
ChildProcess SlaveHolder(const PseudoTerminal& line, bool keepMaster) {
    const int master = line.master.Get();
    const char* slavePath = line.slavePath.c_str();
    return ChildProcess::Forked([=] {
        if (!keepMaster) ::close(master);
        const int slave = ::open(slavePath, O_RDWR | O_NOCTTY);
        const char said[] = "open\n";
        if (slave < 0 || ::write(STDOUT_FILENO, said, sizeof said - 1) < 0) return 1;
        char byte = 0;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        return 0;
    });
}

// A device simulator holds the master side of its pseudo-terminal and may open the slave
// for a moment of its own (to flush it): that is the line's device, not a second holder.
TEST(PortExclusiveTest, TheOtherEndOfAPseudoTerminalIsNoHolder) {
    for (const bool keepMaster : {true, false}) {
        SCOPED_TRACE(keepMaster ? "holder has the master side" : "holder has the slave only");
        const PseudoTerminal line = OpenPseudoTerminal();
        const auto port = PortOn(line.slavePath);
        ChildProcess holder = SlaveHolder(line, keepMaster);
        ASSERT_EQ(holder.ReadLine(kHangLimit), "open");

        if (keepMaster) {
            ExpectOpens(*port);
        } else {
            ExpectBusy(*port);
        }
        EXPECT_EQ(holder.Wait(), 0);
    }
}

// Our own process is not looked into for holders, so only the advisory lock can refuse here:
// as our instances refuse each other even as root, whom the exclusive mode does not stop.
TEST(PortExclusiveTest, AdvisoryLockOnTheDeviceRefusesTheOpening) {
    const PseudoTerminal line = OpenPseudoTerminal();
    const int other = ::open(line.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const auto port = PortOn(line.slavePath);

    ExpectBusy(*port);

    ::close(other);
    ExpectOpens(*port);
}

TEST(PortExclusiveTest, OneAdapterReachedByTwoNamesHasOneOwner) {
    const PseudoTerminal line = OpenPseudoTerminal();
    const TemporaryFolder temporary("vr52-names");
    const fs::path& directory = temporary.Path();
    // Like a /dev/serial/by-id link, and a VR52_COM<n> link to that link.
    const std::string byId = (directory / "by-id").string();
    const std::string com = (directory / "com1").string();
    fs::create_symlink(line.slavePath, byId);
    fs::create_symlink(byId, com);
    const std::string lockFile = SerialLockFilePath(line.slavePath);
    const struct {
        std::string first;
        std::string second;
    } cases[] = {{byId, line.slavePath}, {line.slavePath, byId}, {com, byId}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.first + " then " + row.second);
        const auto first = PortOn(row.first);
        const auto second = PortOn(row.second);
        ASSERT_FALSE(TryOpen(*first));

        // One lock file, named after the device itself.
        EXPECT_TRUE(fs::exists(lockFile)) << lockFile;
        EXPECT_FALSE(fs::exists(SerialLockFilePath(row.first)) &&
                     SerialLockFilePath(row.first) != lockFile);
        ExpectBusy(*second);

        first->SetOpen(false);
        EXPECT_FALSE(fs::exists(lockFile));
        ExpectOpens(*second);
    }
}

}  // namespace
}  // namespace vr52::test
