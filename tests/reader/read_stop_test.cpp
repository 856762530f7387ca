// How a read ends when it is stopped from outside, and what that leaves for the next one: a
// stop signal ends it the clean way (port closed, lock file removed, exit status as shells
// report a signal); SIGKILL leaves the lock file, which must not block the next read; and a
// lock file that this user may not remove is named, not reported as a port in use.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "port/device_path.h"
#include "port/lock_file.h"
#include "port/posix_com_port.h"
#include "pseudo_terminal.h"
#include "support/child_process.h"
#include "support/frame_text.h"
#include "support/sim_process.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Only a hung child takes this long to say that it is ready.
constexpr auto kHangLimit = 60s;
const std::string kRequestHex = FrameText(kWorkedRequest);

struct StopSignal {
    const char* name;  // as kill(1) and our messages name it
    int number;
};
constexpr StopSignal kStopSignals[] = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}};

// Runs `arguments` through sh, which first prints its process id and then becomes the
// program: the test may then signal the program itself.
std::vector<std::string> AnnouncingPid(const std::vector<std::string>& arguments) {
    std::vector<std::string> shell = {"/bin/sh", "-c", "echo $$ && exec \"$0\" \"$@\""};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    return shell;
}

// Runs `arguments` through sh, which first sends itself `signal` while the test keeps it
// blocked: the program starts with the signal pending, and it arrives as soon as the program
// installs its handlers. So the signal always comes after the handlers and before the read's
// first wait, however slow the machine.
class SignalledOnStart {
  public:
    SignalledOnStart(const StopSignal& signal, const std::vector<std::string>& arguments) {
        sigset_t blocked;
        ::sigemptyset(&blocked);
        ::sigaddset(&blocked, signal.number);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &saved_);
        std::vector<std::string> shell = {
            "/bin/sh", "-c", std::string("kill -") + signal.name + " $$ && exec \"$0\" \"$@\""};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        child_.emplace(shell);
        ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    ChildProcess& Child() { return *child_; }

  private:
    sigset_t saved_{};
    std::optional<ChildProcess> child_;
};

std::string HostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Opens and closes the device as the next reader would; "" when it opened.
std::string OpeningRefusal(const std::string& device) {
    PosixComPort port([device](int) { return device; });
    try {
        port.SetOpen(true);
    } catch (const EComPortError& error) {
        return error.Message();
    }
    port.SetOpen(false);
    return "";
}

// The port's wait on a silent line ends only through the signal: the holder waits for a byte
// far longer than the test would.
TEST(ReadStopTest, StopSignalEndsTheWaitOnTheLineAndFreesThePort) {
    for (const StopSignal& signal : kStopSignals) {
        SCOPED_TRACE(signal.name);
        const PseudoTerminal line = OpenPseudoTerminal();
        const std::string lockFile = SerialLockFilePath(line.slavePath);
        ChildProcess holder(AnnouncingPid({VR52_PORT_HOLDER, "--wait", line.slavePath}));
        const std::optional<std::string> pid = holder.ReadLine(kHangLimit);
        ASSERT_TRUE(pid);
        ASSERT_EQ(holder.ReadLine(kHangLimit), "open") << holder.ErrorText();
        EXPECT_TRUE(fs::exists(lockFile)) << lockFile;

        ASSERT_EQ(::kill(std::stoi(*pid), signal.number), 0);

        EXPECT_EQ(holder.ReadLine(kHangLimit),
                  std::string("error: interrupted by SIG") + signal.name);
        EXPECT_EQ(holder.Wait(), 128 + signal.number);
        EXPECT_FALSE(fs::exists(lockFile));
        EXPECT_EQ(OpeningRefusal(line.slavePath), "");
    }
}

TEST(ReadStopTest, StopSignalEndsVr52ReadWithTheStatusShellsReport) {
    const test::SimProcess sim({"--silent"});
    const std::string lockFile = SerialLockFilePath(RealDevicePath(sim.DevicePath()));
    for (const StopSignal& signal : kStopSignals) {
        SCOPED_TRACE(signal.name);
        SignalledOnStart run(signal, {VR52_EXECUTABLE, "read", "--device", sim.DevicePath(),
                                      "--address", "1", "--verbose"});
        ChildProcess& reader = run.Child();

        const int status = reader.Wait();

        EXPECT_EQ(status, 128 + signal.number);
        const std::string& err = reader.ErrorText();
        // The read was under way: the request had gone out when the signal ended it.
        EXPECT_TRUE(Contains(err, "vr52: read: sent 8 bytes: " + kRequestHex)) << err;
        EXPECT_TRUE(
            Contains(err, std::string("vr52: read: interrupted: interrupted by SIG") + signal.name))
            << err;
        EXPECT_FALSE(fs::exists(lockFile));
        EXPECT_EQ(OpeningRefusal(sim.DevicePath()), "");
    }
}

TEST(ReadStopTest, LockLeftByAKilledReaderDoesNotBlockTheNextRead) {
    const test::SimProcess sim;
    const std::string lockFile = SerialLockFilePath(RealDevicePath(sim.DevicePath()));
    ChildProcess holder(AnnouncingPid({VR52_PORT_HOLDER, sim.DevicePath()}));
    const std::optional<std::string> pid = holder.ReadLine(kHangLimit);
    ASSERT_TRUE(pid);
    ASSERT_EQ(holder.ReadLine(kHangLimit), "open") << holder.ErrorText();

    ASSERT_EQ(::kill(std::stoi(*pid), SIGKILL), 0);
    ASSERT_EQ(holder.Wait(), 128 + SIGKILL);
    ASSERT_TRUE(fs::exists(lockFile)) << "the killed holder left no lock file to test with";

    const Finished read =
        RunToEnd({VR52_EXECUTABLE, "read", "--device", sim.DevicePath(), "--address", "1"});

    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(Contains(read.out, ": 123456\n")) << read.out;
    EXPECT_FALSE(fs::exists(lockFile));
}

// Lock files written by root into the real lock directory, for a read by root or by
// "nobody", who may not remove them.
TEST(ReadStopTest, LockFileLeftBehindIsRemovedOrNamed) {
    const std::optional<std::string> setpriv = test::FindOnPath("setpriv");
    if (::geteuid() != 0 || !setpriv) {
        GTEST_SKIP() << "needs root and setpriv to leave a lock file that a user may not remove";
    }
    const test::SimProcess sim;
    const std::string device = RealDevicePath(sim.DevicePath());
    // The simulator's line is root's; "nobody" may use it here.
    ASSERT_EQ(::chmod(device.c_str(), 0666), 0);
    const std::string lockFile = SerialLockFilePath(device);
    const std::vector<std::string> asNobody = {*setpriv, "--reuid=65534", "--regid=65534",
                                               "--clear-groups"};
    // A build tree in a folder closed to others (a home folder) cannot be run as nobody.
    std::vector<std::string> help = asNobody;
    for (const char* argument : {VR52_EXECUTABLE, "read", "--help"}) help.push_back(argument);
    if (RunToEnd(help).status != 0) GTEST_SKIP() << "the tool cannot run as nobody here";
    const std::string ended = std::to_string(EndedProcessId());
    const std::string running = std::to_string(sim.Pid());
    const struct {
        const char* name;
        std::string contents;
        bool nobody;
        int status;
        std::vector<std::string> errHas;
        std::vector<std::string> errLacks;
    } cases[] = {
        {"ended program's lock that nobody may not remove",
         ended + "\nvr52\n" + HostName() + "\n",
         true,
         3,
         {lockFile + " was left by a program that has ended", "sudo rm " + lockFile},
         {"ie_Open"}},
        {"running program's lock",
         running + "\nvr52-sim\n" + HostName() + "\n",
         true,
         3,
         {"ie_Open - device already open"},
         {"sudo rm"}},
        {"uucp-style lock of an ended program", "      " + ended + "\n", false, 0, {}, {}},
        {"ended program's lock, read by its own user",
         ended + "\nvr52\n" + HostName() + "\n",
         false,
         0,
         {},
         {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::ofstream(lockFile) << row.contents;
        ASSERT_EQ(::chmod(lockFile.c_str(), 0644), 0);
        std::vector<std::string> command = row.nobody ? asNobody : std::vector<std::string>{};
        const std::vector<std::string> read = {VR52_EXECUTABLE,  "read",      "--device",
                                               sim.DevicePath(), "--address", "1"};
        command.insert(command.end(), read.begin(), read.end());

        const Finished run = RunToEnd(command);

        EXPECT_EQ(run.status, row.status) << run.err;
        for (const std::string& part : row.errHas) {
            EXPECT_TRUE(Contains(run.err, part)) << part << " in\n" << run.err;
        }
        for (const std::string& part : row.errLacks) {
            EXPECT_FALSE(Contains(run.err, part)) << part << " in\n" << run.err;
        }
        // A lock that kept the port closed is still there; one the read got past is gone.
        EXPECT_EQ(fs::exists(lockFile), row.status != 0);
        fs::remove(lockFile);
    }
}

// Removes whatever a test planted at a path, however the test ends.
class Planted {
  public:
    explicit Planted(std::string path) : path_(std::move(path)) {}
    ~Planted() { Remove(); }
    Planted(const Planted&) = delete;
    Planted& operator=(const Planted&) = delete;
    void Remove() const {
        std::error_code error;
        fs::remove_all(path_, error);
    }

  private:
    std::string path_;
};

// The lock directory is writable by every user. What another user plants at the device's
// lock file name must neither hold the read for ever (a FIFO, a link to one), nor be written
// through (a link to a file), nor make a running owner's lock look stale (the UUCP form: the
// pid alone); each keeps the port closed, and the read names it.
TEST(ReadStopTest, WhatStandsAtTheLockFileNameIsJudgedBeforeTheOpening) {
    const test::SimProcess sim;
    const std::string lockFile = SerialLockFilePath(RealDevicePath(sim.DevicePath()));
    const Planted planted(lockFile);
    std::string pattern = (fs::temp_directory_path() / "vr52-planted-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path elsewhere = pattern;
    const Planted plantedElsewhere(elsewhere.string());
    const std::string fifo = (elsewhere / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // An older file of root's, with what a stale lock says.
    const std::string target = (elsewhere / "target").string();
    const std::string staleText = std::to_string(EndedProcessId()) + "\nvr52\n" + HostName() + "\n";
    std::ofstream(target) << staleText;
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(target, hourAgo);
    const std::string running = std::to_string(sim.Pid());
    const struct {
        const char* name;
        std::function<void()> plant;
        std::string says;
    } cases[] = {
        {"a link to a FIFO", [&] { fs::create_symlink(fifo, lockFile); },
         "is a symbolic link, not a lock file"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0666), 0); },
         "is a FIFO, not a lock file"},
        {"a link to an older file", [&] { fs::create_symlink(target, lockFile); },
         "is a symbolic link, not a lock file"},
        {"a folder", [&] { fs::create_directory(lockFile); }, "is a folder, not a lock file"},
        {"a file that names no process", [&] { std::ofstream(lockFile) << "mine\n"; },
         "holds no process id"},
        {"a running process's lock of the UUCP form, an hour old",
         [&] {
             char uucp[16];
             std::snprintf(uucp, sizeof uucp, "%10s\n", running.c_str());
             std::ofstream(lockFile) << uucp;
             fs::last_write_time(lockFile, hourAgo);
         },
         "is held by process " + running + " (vr52-sim), which is running"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        row.plant();
        struct stat before {};
        ASSERT_EQ(::lstat(lockFile.c_str(), &before), 0);
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, target.c_str(), IN_OPEN | IN_MODIFY), 0);

        // A read that hangs is killed when the bound has passed.
        const Finished read =
            RunToEnd({VR52_EXECUTABLE, "read", "--device", sim.DevicePath(), "--address", "1"},
                     ChildOptions(), kHangLimit);

        EXPECT_EQ(read.status, 3) << read.err;
        EXPECT_TRUE(Contains(
            read.err, "ie_Open - device already open: the lock file " + lockFile + " " + row.says))
            << read.err;
        struct stat after {};
        EXPECT_EQ(::lstat(lockFile.c_str(), &after), 0) << "removed";
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
        // The link's target was not even opened.
        inotify_event event{};
        EXPECT_LT(::read(watch, &event, sizeof event), 0) << "the target was opened";
        ::close(watch);
        planted.Remove();
    }
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), staleText);
}

}  // namespace
}  // namespace vr52::test
