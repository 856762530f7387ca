// What a pseudo-terminal shows of the serial port's opening: the line settings, the emptied
// queues, the terminal that never becomes ours, the lock file we write and the rules for one
// that stands in the way, and a line whose other end has gone. The modem lines (DTR, RTS) are
// not shown by a pseudo-terminal, which has none: only a real adapter shows them raised.

#include "port/posix_com_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "port/lock_file.h"
#include "pseudo_terminal.h"
#include "support/child_process.h"

namespace vr52::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string HostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

std::string OwnProgram() {
    return fs::read_symlink("/proc/self/exe").filename().string();
}

std::optional<EComPortError> TryOpen(PosixComPort& port) {
    try {
        port.SetOpen(true);
    } catch (const EComPortError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(PosixComPortTest, OpensRawAt19200EightNoneOneWithoutFlowControlAndEmptyQueues) {
    const PseudoTerminal line = OpenPseudoTerminal();
    // Opened before the port, whose exclusive mode would refuse it afterwards.
    const int watch = ::open(line.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Waiting before the opening: a late answer to another program, which must not count.
    // Not echoed back to the master, where the port's flush would not reach it.
    termios quiet{};
    ASSERT_EQ(::tcgetattr(watch, &quiet), 0);
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    ASSERT_EQ(::tcsetattr(watch, TCSANOW, &quiet), 0);
    ASSERT_EQ(::write(line.master.Get(), "old\n", 4), 4);
    PosixComPort port([device = line.slavePath](int) { return device; });

    ASSERT_FALSE(TryOpen(port));

    termios settings{};
    ASSERT_EQ(::tcgetattr(watch, &settings), 0);
    EXPECT_EQ(::cfgetispeed(&settings), B19200);
    EXPECT_EQ(::cfgetospeed(&settings), B19200);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(settings.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_FALSE(port.CharReady()) << "the bytes sent before the opening were kept";
    // Raw both ways: a carriage return and a zero byte pass as they are.
    const std::uint8_t request[] = {0x01, 0x0d, 0x00, 0x0a};
    port.PutBlock(request, sizeof request);
    std::uint8_t received[sizeof request] = {};
    ASSERT_EQ(::read(line.master.Get(), received, sizeof received),
              static_cast<ssize_t>(sizeof received));
    EXPECT_EQ(std::string(received, received + 4), std::string(request, request + 4));
    ASSERT_EQ(::write(line.master.Get(), "\r\n", 2), 2);
    ASSERT_TRUE(port.WaitForChar(60s));
    EXPECT_EQ(port.GetChar(), '\r');
    port.SetOpen(false);
    ::close(watch);
}

// A process without a controlling terminal that opens a terminal would get it, unless it opens
// it with O_NOCTTY: the port never takes the line for the reader's own terminal.
TEST(PosixComPortTest, TheLineNeverBecomesTheControllingTerminal) {
    const PseudoTerminal line = OpenPseudoTerminal();
    const std::string device = line.slavePath;
    ChildProcess child = ChildProcess::Forked([device] {
        // A new session has no controlling terminal; a group leader may not start one, so a
        // process of its own does.
        const pid_t session = ::fork();
        if (session == 0) {
            if (::setsid() < 0) ::_exit(2);
            PosixComPort port([device](int) { return device; });
            port.SetOpen(true);
            // ENXIO: still no controlling terminal.
            const int own = ::open("/dev/tty", O_RDWR | O_NOCTTY);
            ::_exit(own < 0 ? 0 : 1);
        }
        int status = 0;
        if (session < 0 || ::waitpid(session, &status, 0) != session) return 3;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
    });
    EXPECT_EQ(child.Wait(), 0);
}

// The device's lock file goes with the line, before the port is closed: its name may stand for
// another device at once (a new pseudo-terminal of that number, an adapter plugged in).
TEST(PosixComPortTest, AHungUpLineIsLostAndLetsItsLockFileGo) {
    PseudoTerminal line = OpenPseudoTerminal();
    const std::string lockFile = SerialLockFilePath(line.slavePath);
    PosixComPort port([device = line.slavePath](int) { return device; });
    ASSERT_FALSE(TryOpen(port));
    EXPECT_TRUE(lockFile.empty() || fs::exists(lockFile)) << lockFile;
    line.master = {};  // the device goes away

    try {
        port.WaitForChar(60s);
        ADD_FAILURE() << "the wait did not see the hang-up";
    } catch (const EComPortError& error) {
        EXPECT_EQ(error.Kind(), ComPortErrorKind::HungUp);
        EXPECT_EQ(error.Message(), "the line " + line.slavePath + " was lost (hang-up)");
    }
    EXPECT_TRUE(port.Open());
    EXPECT_FALSE(!lockFile.empty() && fs::exists(fs::symlink_status(lockFile))) << lockFile;
    port.SetOpen(false);
}

// A pseudo-terminal has no RS-485 mode, as most USB adapters: the opening that asks for it
// fails with what to do, and leaves the line as it found it: its settings, its exclusive mode
// and the lock file. Only a real UART shows the mode switched on and put back at the closing.
TEST(PosixComPortTest, TheRs485ModeOnALineWithoutItFailsTheOpeningAndLeavesTheLineAsItWas) {
    const PseudoTerminal line = OpenPseudoTerminal();
    const int watch = ::open(line.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(watch, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(watch, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u) << "a new pseudo-terminal starts cooked";
    PosixComPort port([device = line.slavePath](int) { return device; }, Rs485Settings{2, 3});

    const std::optional<EComPortError> error = TryOpen(port);

    ASSERT_TRUE(error);
    EXPECT_EQ(error->Kind(), ComPortErrorKind::CannotOpen);
    const std::string reason = std::strerror(ENOTTY);
    EXPECT_EQ(error->Message(),
              "cannot open " + line.slavePath + ": no RS-485 mode (" + reason + ")");
    EXPECT_EQ(error->Detail(), "no RS-485 mode (" + reason +
                                   "): adapters that switch direction by themselves need no "
                                   "--rs485 (nor the word rs485 in the port's assignment)");
    EXPECT_FALSE(port.Open());
    termios after{};
    ASSERT_EQ(::tcgetattr(watch, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "the line was half set up";
    EXPECT_EQ(after.c_cflag, before.c_cflag) << "the line was half set up";
    EXPECT_EQ(after.c_iflag, before.c_iflag) << "the line was half set up";
    int exclusive = -1;
    ASSERT_EQ(::ioctl(watch, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "the exclusive mode stayed on after the failed opening";
    const std::string lockFile = SerialLockFilePath(line.slavePath);
    if (!lockFile.empty()) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(lockFile)));
    }
    // Without the wish the same line opens.
    PosixComPort plain([device = line.slavePath](int) { return device; });
    EXPECT_FALSE(TryOpen(plain));
    plain.SetOpen(false);
    ::close(watch);
}

// The lock file in the system's lock directory: ours while the port is open, in the form that
// minicom, lockdev and Qt read; what stands in its way is removed only when its owner is
// proven gone, and what is no lock file is never opened in a way that could hold us.
class PosixLockFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        lockFile_ = SerialLockFilePath(line_.slavePath);
        if (lockFile_.empty() || ::access(fs::path(lockFile_).parent_path().c_str(), W_OK) != 0) {
            GTEST_SKIP() << "the lock directory is not writable here";
        }
        fs::remove(lockFile_);
    }
    void TearDown() override {
        if (!lockFile_.empty()) {
            std::error_code ignored;
            fs::remove(lockFile_, ignored);
        }
    }

    PseudoTerminal line_ = OpenPseudoTerminal();
    std::string lockFile_;
    Descriptor heldLock_;  // a planted lock file held locked, as its live owner would
};

TEST_F(PosixLockFileTest, OursWhileOpenInTheFormOthersRead) {
    PosixComPort port([device = line_.slavePath](int) { return device; });
    ASSERT_FALSE(TryOpen(port));

    char pid[16];
    std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
    EXPECT_EQ(ReadAll(lockFile_), std::string(pid) + OwnProgram() + "\n" + HostName() + "\n");
    struct stat status {};
    ASSERT_EQ(::lstat(lockFile_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);

    port.SetOpen(false);
    EXPECT_FALSE(fs::exists(lockFile_));
}

TEST_F(PosixLockFileTest, WhatStandsInTheWayIsRemovedOnlyWhenProvenStale) {
    const pid_t ended = EndedProcessId();
    const struct {
        const char* name;
        std::function<void(const std::string&)> plant;
        bool opens;        // the lock was stale: removed, and the port opens
        const char* said;  // a part of the command line's text when refused
    } cases[] = {
        {"UUCP lock of an ended process",
         [&](const std::string& path) { std::ofstream(path) << "     " << ended << "\n"; }, true,
         ""},
        {"UUCP lock of a running process",
         [&](const std::string& path) { std::ofstream(path) << "     " << ::getpid() << "\n"; },
         false, "which is running"},
        {"lock of ours, held locked by its running owner",
         [&](const std::string& path) {
             std::ofstream(path) << "     " << ::getpid() << "\n" << OwnProgram() << "\n";
             heldLock_ = Descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
             ASSERT_EQ(::flock(heldLock_.Get(), LOCK_EX | LOCK_NB), 0);
         },
         false, "which is running"},
        // Ours keep theirs locked: the number of a killed owner, now another run of ours.
        {"lock of ours that nobody holds locked",
         [&](const std::string& path) {
             std::ofstream(path) << "     " << ::getpid() << "\n" << OwnProgram() << "\n";
         },
         true, ""},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         false, "is a FIFO"},
        {"a link to a file of ours",
         [](const std::string& path) { fs::create_symlink("/etc/hostname", path); }, false,
         "is a symbolic link"},
        {"a link to nowhere",
         [](const std::string& path) { fs::create_symlink("/nonexistent-vr52", path); }, false,
         "is a symbolic link"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::error_code ignored;
        fs::remove(lockFile_, ignored);
        heldLock_ = Descriptor();
        row.plant(lockFile_);
        PosixComPort port([device = line_.slavePath](int) { return device; });

        const std::optional<EComPortError> refusal = TryOpen(port);

        if (row.opens) {
            EXPECT_FALSE(refusal) << refusal->Detail();
            EXPECT_TRUE(port.Open());
            port.SetOpen(false);
            EXPECT_FALSE(fs::exists(fs::symlink_status(lockFile_)));
            continue;
        }
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->Kind(), ComPortErrorKind::PortBusy);
        EXPECT_EQ(refusal->Message(), "ie_Open - device already open");
        EXPECT_NE(refusal->Detail().find(row.said), std::string::npos) << refusal->Detail();
        EXPECT_FALSE(port.Open());
        // Left as it was.
        EXPECT_TRUE(fs::exists(fs::symlink_status(lockFile_)));
    }
}

}  // namespace
}  // namespace vr52::test
