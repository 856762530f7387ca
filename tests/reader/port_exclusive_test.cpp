// The port is opened not shared: another program that holds the device with a lock file, the
// device's exclusive mode or an advisory lock refuses our opening, and is named; one adapter
// reached through two names has one owner. A program that holds it with none of these is not
// looked for before an opening, which would cost every opening a look at every descriptor of
// the machine. The devices are pseudo-terminals whose master side the test holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "port/lock_file.h"
#include "port/posix_com_port.h"
#include "pseudo_terminal.h"
#include "support/child_process.h"
#include "support/lock_files.h"
#include "support/temporary_folder.h"

namespace vr52::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kPortBusy[] = "ie_Open - device already open";
// Only a hung holder takes this long to say that it holds the device.
constexpr auto kHangLimit = 60s;

std::string OwnProgram() {
    return fs::read_symlink("/proc/self/exe").filename().string();
}

std::unique_ptr<PosixComPort> PortOn(const std::string& device) {
    return std::make_unique<PosixComPort>([device](int) { return device; });
}

// What an opening threw; nullopt when the port opened.
struct Refusal {
    ComPortErrorKind kind;
    std::string message;  // the window's
    std::string detail;   // the command line's
};
std::optional<Refusal> TryOpen(PosixComPort& port) {
    try {
        port.SetOpen(true);
    } catch (const EComPortError& error) {
        return Refusal{error.Kind(), error.Message(), error.Detail()};
    }
    return std::nullopt;
}

// The window keeps its fixed text whoever holds the port; the command line's says who.
// Returns the command line's.
std::string ExpectBusy(PosixComPort& port) {
    const std::optional<Refusal> refusal = TryOpen(port);
    EXPECT_TRUE(refusal) << "opened although the device is held";
    if (!refusal) return {};
    EXPECT_EQ(refusal->kind, ComPortErrorKind::PortBusy);
    EXPECT_EQ(refusal->message, kPortBusy);
    EXPECT_FALSE(port.Open());
    return refusal->detail;
}

// What the command line says of a device that process `pid`, running `program`, holds.
std::string HeldBy(const std::string& device, pid_t pid, const std::string& program) {
    return std::string(kPortBusy) + ": " + device + " is held by process " + std::to_string(pid) +
           " (" + program + ")";
}

const std::string& HolderProgram() {
    static const std::string name = fs::path(VR52_PORT_HOLDER).filename().string();
    return name;
}

void ExpectOpens(PosixComPort& port) {
    const std::optional<Refusal> refusal = TryOpen(port);
    EXPECT_FALSE(refusal) << refusal->message;
    EXPECT_TRUE(port.Open());
    port.SetOpen(false);
}

TEST(PortExclusiveTest, AnotherProgramHoldingTheDeviceRefusesTheOpening) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool refusesRoot;
        bool keepsLockFile;  // which names the holder first
    } cases[] = {
        {"held the reader's way", {}, true, true},
        {"bare open in the exclusive mode", {"--exclusive"}, false, false},
        {"bare open with an advisory lock", {"--flock"}, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The exclusive mode does not stop root.
        if (!row.refusesRoot && ::geteuid() == 0) continue;
        const PseudoTerminal line = OpenPseudoTerminal();
        std::vector<std::string> arguments = {VR52_PORT_HOLDER};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        arguments.push_back(line.slavePath);
        ChildProcess holder(arguments);
        ASSERT_EQ(holder.ReadLine(kHangLimit), "open") << holder.ErrorText();
        const auto port = PortOn(line.slavePath);

        EXPECT_EQ(ExpectBusy(*port),
                  row.keepsLockFile ? std::string(kPortBusy) + ": the lock file " +
                                          SerialLockFilePath(line.slavePath) +
                                          " is held by process " + std::to_string(holder.Pid()) +
                                          " (" + HolderProgram() + "), which is running"
                                    : HeldBy(line.slavePath, holder.Pid(), HolderProgram()));

        holder.CloseInput();
        EXPECT_EQ(holder.Wait(), 0);
        // Free again: the next opening works at once.
        ExpectOpens(*port);
    }
}

// A program that holds the device without any lock (cat, a script) is not looked for: the
// opening costs the same however many descriptors the machine has open.
TEST(PortExclusiveTest, AHolderWithoutAnyLockIsNotLookedForBeforeTheOpening) {
    const PseudoTerminal line = OpenPseudoTerminal();
    ChildProcess holder({VR52_PORT_HOLDER, "--plain", line.slavePath});
    ASSERT_EQ(holder.ReadLine(kHangLimit), "open") << holder.ErrorText();
    const auto port = PortOn(line.slavePath);

    ExpectOpens(*port);

    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
}

// Holds the line's slave open with an advisory lock in a forked child, which keeps or drops the
// master side that it has from the test, and names itself `name` when given; says "open" and
// holds it until the test closes its input.
ChildProcess SlaveHolder(const PseudoTerminal& line, bool keepMaster,
                         const std::string& name = "") {
    const int master = line.master.Get();
    const char* slavePath = line.slavePath.c_str();
    const char* newName = name.c_str();
    return ChildProcess::Forked([=] {
        if (!keepMaster) ::close(master);
        if (*newName != '\0' && ::prctl(PR_SET_NAME, newName) != 0) return 1;
        const int slave = ::open(slavePath, O_RDWR | O_NOCTTY);
        const char said[] = "open\n";
        if (slave < 0 || ::flock(slave, LOCK_EX | LOCK_NB) != 0 ||
            ::write(STDOUT_FILENO, said, sizeof said - 1) < 0) {
            return 1;
        }
        char byte = 0;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        return 0;
    });
}

// A device simulator holds the master side of its pseudo-terminal and may open the slave
// for a moment of its own (to flush it): that is the line's device, not a holder to name.
TEST(PortExclusiveTest, TheOtherEndOfAPseudoTerminalIsNoHolder) {
    for (const bool keepMaster : {true, false}) {
        SCOPED_TRACE(keepMaster ? "holder has the master side" : "holder has the slave only");
        const PseudoTerminal line = OpenPseudoTerminal();
        const auto port = PortOn(line.slavePath);
        ChildProcess holder = SlaveHolder(line, keepMaster);
        ASSERT_EQ(holder.ReadLine(kHangLimit), "open");

        if (keepMaster) {
            EXPECT_EQ(ExpectBusy(*port), std::string(kPortBusy) + ": " + line.slavePath +
                                             " is held by another program");
        } else {
            // The copy of this test runs this test's program, whose name is longer than the
            // system keeps.
            EXPECT_EQ(ExpectBusy(*port), HeldBy(line.slavePath, holder.Pid(), OwnProgram()));
        }
        EXPECT_EQ(holder.Wait(), 0);
    }
}

// A process names itself as it likes: what it chose reaches the message as text, never as
// what steers a terminal or breaks a log's line.
TEST(PortExclusiveTest, AHoldersNameIsShownWithoutItsControlCharacters) {
    const struct {
        const char* name;
        std::string chosen;  // under the kernel's 15 bytes, so kept whole
        std::string shown;
    } cases[] = {
        {"a terminal's title sequence", "x\x1b]0;pwned\a", "x?]0;pwned?"},
        {"a line break and a tab", "one\ntwo\tthree", "one?two?three"},
        {"an 8-bit CSI",
         "a\xc2\x9b"
         "2Jb",
         "a?2Jb"},
        {"bytes that are no UTF-8",
         "\xff\xfe"
         "ok",
         "??ok"},
        {"letters of another script", "счётчик", "счётчик"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const PseudoTerminal line = OpenPseudoTerminal();
        const auto port = PortOn(line.slavePath);
        ChildProcess holder = SlaveHolder(line, false, row.chosen);
        ASSERT_EQ(holder.ReadLine(kHangLimit), "open");

        EXPECT_EQ(ExpectBusy(*port), HeldBy(line.slavePath, holder.Pid(), row.shown));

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

// A holder of another user's cannot be looked into: its lock file names it where it keeps
// one; where it keeps none, the refusal of the device's exclusive mode or of its advisory lock
// tells only that another program has it. The test holds the device as root and the port is
// opened as "nobody".
TEST(PortExclusiveTest, AHolderOfAnotherUserIsNamedWhereItKeepsALockFile) {
    const std::optional<std::string> setpriv = FindOnPath("setpriv");
    if (::geteuid() != 0 || !setpriv) {
        GTEST_SKIP() << "needs root and setpriv to open the port as another user";
    }
    const std::vector<std::string> asNobody = {*setpriv, "--reuid=65534", "--regid=65534",
                                               "--clear-groups", VR52_PORT_HOLDER};
    // A build tree in a folder closed to others (a home folder) cannot be run as nobody.
    if (RunToEnd(asNobody).status != 2) GTEST_SKIP() << "the holder cannot run as nobody here";
    const auto unseen = [](const std::string& device) {
        return std::string(kPortBusy) + ": " + device + " is held by another program";
    };
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool keepsLockFile;
    } cases[] = {
        {"held the reader's way, with a lock file", {}, true},
        {"bare open in the exclusive mode", {"--exclusive"}, false},
        {"bare open with an advisory lock", {"--flock"}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const PseudoTerminal line = OpenPseudoTerminal();
        RemoveLeftLockFiles(line.slavePath);
        // Open to all, so that only the holder refuses the opening.
        ASSERT_EQ(::chmod(line.slavePath.c_str(), 0666), 0);
        std::vector<std::string> arguments = {VR52_PORT_HOLDER};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        arguments.push_back(line.slavePath);
        ChildProcess holder(arguments);
        ASSERT_EQ(holder.ReadLine(kHangLimit), "open") << holder.ErrorText();
        std::vector<std::string> attempt = asNobody;
        attempt.insert(attempt.end(), {"--try", line.slavePath});

        const Finished tried = RunToEnd(attempt);

        const std::string said = row.keepsLockFile
                                     ? std::string(kPortBusy) + ": the lock file " +
                                           SerialLockFilePath(line.slavePath) +
                                           " is held by process " + std::to_string(holder.Pid()) +
                                           " (" + HolderProgram() + "), which is running"
                                     : unseen(line.slavePath);
        EXPECT_EQ(tried.out, "refused " +
                                 std::to_string(static_cast<int>(ComPortErrorKind::PortBusy)) +
                                 "\n" + kPortBusy + "\n" + said + "\n")
            << tried.err;
        holder.CloseInput();
        EXPECT_EQ(holder.Wait(), 0);
    }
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

        // One lock file, named after the device itself, that names this process.
        EXPECT_TRUE(fs::exists(lockFile)) << lockFile;
        EXPECT_FALSE(fs::exists(SerialLockFilePath(row.first)) &&
                     SerialLockFilePath(row.first) != lockFile);
        EXPECT_EQ(ExpectBusy(*second), std::string(kPortBusy) + ": the lock file " + lockFile +
                                           " is held by process " + std::to_string(::getpid()) +
                                           " (" + OwnProgram() + "), which is running");

        first->SetOpen(false);
        EXPECT_FALSE(fs::exists(lockFile));
        ExpectOpens(*second);
    }
}

}  // namespace
}  // namespace vr52::test
