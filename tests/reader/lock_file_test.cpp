// Lock files that refuse an opening: which ones are stale and removed, and what the user is
// told about the ones that stay. Lock files here live in a directory of the test's own; the
// real lock directory is used end to end in read_stop_test.cpp.

#include "port/lock_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "port/port_errors.h"
#include "support/child_process.h"
#include "support/temporary_folder.h"

namespace vr52::test {
namespace {

namespace fs = std::filesystem;

// The "nobody" user that root can become to be refused what ordinary users are refused.
constexpr uid_t kNobody = 65534;

using test::EndedProcessId;

// Checks the judgement on lock files and the messages that follow from it. Most tests write a file
// or plant something else under a lock file's name, ask for the verdict and then look at the file
// system to see whether the entry is still there. Looks that need another user or might block run
// in a forked child, which reports through its exit status. The last tests need no lock file and
// check the path and the error texts alone.
std::string HostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    // The buffer starts as zeros and its last byte is not offered to gethostname, so the name
    // stays terminated even when it is cut short.
    return name;
}

// The name of the running test binary, which is what a lock held by this very process has to carry
// to count as alive.
std::string OwnProgram() {
    return fs::read_symlink("/proc/self/exe").filename().string();
}

// Qt's format: pid, program, host, then lines we do not read.
std::string QtLock(pid_t pid, const std::string& program, const std::string& host) {
    return std::to_string(pid) + "\n" + program + "\n" + host + "\nmachine-id\nboot-id\n";
}

// A lock file held locked, as its live owner holds it, for as long as this lives; "": none.
class HeldLock {
  public:
    explicit HeldLock(const std::string& path)
        : fd_(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (!path.empty()) {
            EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
        }
    }
    ~HeldLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

  private:
    int fd_;
};

// Gives each test a folder of its own, so that no lock file is left over from another.
class LockFileTest : public ::testing::Test {
  protected:
    // Replaces what the file held before; the temporary stream is closed at the end of the
    // statement, so the contents are on disk when the path is returned.
    std::string Write(const std::string& contents) {
        const std::string path = (directory_ / "LCK..ttyUSB0").string();
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    // Has to be declared before directory_, which refers into it: members are initialised in the
    // order of their declaration.
    const TemporaryFolder folder_{"vr52-locks"};
    const fs::path& directory_ = folder_.Path();
};

TEST_F(LockFileTest, StaleLocksAreRemovedAndHeldOnesStay) {
    const pid_t ended = EndedProcessId();
    const pid_t self = ::getpid();
    const struct {
        const char* name;
        std::string contents;
        LockFileState state;
        bool locked = false;  // held locked as long as the test looks, as a live owner of ours
    } cases[] = {
        {"Qt's lock of an ended process", QtLock(ended, "vr52", HostName()),
         LockFileState::Removed},
        {"uucp-style lock of an ended process", "     " + std::to_string(ended) + "\n",
         LockFileState::Removed},
        {"pid alone without a newline", std::to_string(ended), LockFileState::Removed},
        {"running owner", QtLock(self, OwnProgram(), HostName()), LockFileState::OwnerAlive, true},
        {"running owner, uucp-style", "     " + std::to_string(self) + "\n",
         LockFileState::OwnerAlive},
        {"pid reused by another program", QtLock(self, "vr52-reader", HostName()),
         LockFileState::Removed},
        // Ours hold their lock files locked: a running program of ours under the number whose
        // file nobody holds is another run that got a killed owner's number.
        {"pid reused by another run of ours", QtLock(self, OwnProgram(), HostName()),
         LockFileState::Removed},
        {"program given as a path", QtLock(self, "/usr/bin/" + OwnProgram(), HostName()),
         LockFileState::OwnerAlive, true},
        {"ended owner on another machine", QtLock(ended, "vr52", "elsewhere"),
         LockFileState::OwnerAlive},
        {"no process id", "vr52\n", LockFileState::OwnerAlive},
        {"empty", "", LockFileState::OwnerAlive},
        {"process id zero", "0\n", LockFileState::OwnerAlive},
        {"negative process id", "-1\n", LockFileState::OwnerAlive},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string path = Write(row.contents);
        const HeldLock held(row.locked ? path : "");

        EXPECT_EQ(RemoveStaleLockFile(path), row.state);

        EXPECT_EQ(fs::exists(path), row.state != LockFileState::Removed);
        fs::remove(path);
    }
}

// A lock that keeps the port closed names its owner's program: the one the system says runs
// under the number on this machine, only the lock file's for a lock of another machine, where
// the number means another process. What the file says is any user's writing.
TEST_F(LockFileTest, AHeldLockNamesItsOwnersProgram) {
    const pid_t self = ::getpid();
    const std::string process = "is held by process " + std::to_string(self);
    const struct {
        const char* name;
        std::string contents;
        std::string what;
    } cases[] = {
        {"Qt's lock of a running program", QtLock(self, OwnProgram(), HostName()),
         process + " (" + OwnProgram() + "), which is running"},
        {"uucp-style lock, which names no program", "     " + std::to_string(self) + "\n",
         process + " (" + OwnProgram() + "), which is running"},
        {"lock of another machine", QtLock(self, "minicom", "elsewhere"),
         process + " (minicom) on elsewhere"},
        {"lock of another machine without a program", QtLock(self, "", "elsewhere"),
         process + " on elsewhere"},
        {"escape sequences in the program and the host",
         QtLock(self, "/usr/bin/mini\x1b[2Jcom",
                "far\x1b]0;x\x07"
                "a\rway"),
         process + " (mini?[2Jcom) on far?]0;x?a?way"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string path = Write(row.contents);
        const HeldLock held(path);  // as its live owner holds it

        const LockFileLook look = LookAtLockFile(path);

        EXPECT_EQ(look.state, LockFileState::OwnerAlive);
        EXPECT_EQ(look.what, row.what);
        fs::remove(path);
    }
}

TEST_F(LockFileTest, MissingLockFileIsAbsent) {
    EXPECT_EQ(RemoveStaleLockFile((directory_ / "LCK..ttyUSB0").string()), LockFileState::Absent);
    // An empty path, where there is no lock file to name, gets the same answer as a missing file.
    EXPECT_EQ(RemoveStaleLockFile(""), LockFileState::Absent);
}

// A running Qt owner keeps its lock file locked: whatever the file says, it is not stale.
TEST_F(LockFileTest, LockedLockFileIsHeld) {
    const std::string path = Write(QtLock(EndedProcessId(), "vr52", HostName()));
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock belongs to the open file, not to the process, so a second opening within this same
    // process is refused as another program's would be. LOCK_NB makes the test fail instead of
    // hang if the lock cannot be had.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(RemoveStaleLockFile(path), LockFileState::OwnerAlive);
    EXPECT_TRUE(fs::exists(path));

    ::close(held);
    // Closing the descriptor released the lock, and the same contents now count as stale.
    EXPECT_EQ(RemoveStaleLockFile(path), LockFileState::Removed);
    EXPECT_FALSE(fs::exists(path));
}

// Root may remove anything, so the ordinary user's refusal is shown by becoming "nobody" in a
// child process.
TEST_F(LockFileTest, StaleLockThatThisUserMayNotRemove) {
    const std::string path = Write(QtLock(EndedProcessId(), "vr52", HostName()));
    // Readable by all, writable by its owner only, in a directory others may not write to.
    fs::permissions(directory_, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    // Reading stays allowed so that the file can be found stale. Removing it depends on write
    // permission for the directory, which is what is missing.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    const bool root = ::geteuid() == 0;
    const fs::path directory = directory_;
    const int status = test::ChildProcess::Forked(
                           [&] {
                               // The group has to change first: once the user is no longer root,
                               // the process may not change its group.
                               if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                                   return 100;
                               // An ordinary user owns the folder and could still write to it, so
                               // the write permission is taken from the owner too.
                               if (!root) ::chmod(directory.c_str(), 0555);
                               // The state travels as the exit status, so its number has to lie
                               // between 0 and 255 and must not be 100, which stands for the
                               // failed change of user.
                               return static_cast<int>(RemoveStaleLockFile(path));
                           },
                           test::ChildOptions().InheritAll())
                           .Wait();
    ASSERT_NE(status, 100) << "cannot become nobody";

    EXPECT_EQ(static_cast<LockFileState>(status), LockFileState::CannotRemove);
    EXPECT_TRUE(fs::exists(path));
}

// The lock directory is writable by every user: what stands at a lock file's name may have
// been planted to make the reader block or write through a link. Each is looked at in a child
// with a bound, since the fault was a look that never returned.
TEST_F(LockFileTest, WhatIsNoLockFileIsLeftAloneWithoutBlocking) {
    const pid_t ended = EndedProcessId();
    const std::string stale = QtLock(ended, "vr52", HostName());
    const fs::path elsewhere = directory_ / "elsewhere";
    fs::create_directory(elsewhere);
    // The targets of the links live in a subfolder, away from the name under test, so they survive
    // the clearing after each row.
    const std::string fifo = (elsewhere / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string staleTarget = (elsewhere / "stale").string();
    std::ofstream(staleTarget) << stale;
    const std::string path = (directory_ / "LCK..ttyUSB0").string();
    const struct {
        const char* name;
        std::function<void()> plant;
        const char* what;
    } cases[] = {
        {"a FIFO", [&] { ::mkfifo(path.c_str(), 0600); }, "is a FIFO"},
        {"a link to a FIFO", [&] { fs::create_symlink(fifo, path); }, "is a symbolic link"},
        {"a link to a stale lock", [&] { fs::create_symlink(staleTarget, path); },
         "is a symbolic link"},
        {"a folder", [&] { fs::create_directory(path); }, "is a folder"},
        {"a huge file that starts like a stale lock",
         [&] {
             std::ofstream(path) << stale;
             // Lengthens the file without writing the data: 200 * 1024 * 1024 is the 209715200 of
             // the expected text. The stale text at its start must not be enough to have it
             // removed.
             fs::resize_file(path, 200 * 1024 * 1024);
         },
         "is a file of 209715200 bytes, too large for a lock file"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        row.plant();
        struct stat before {};
        // lstat describes the link itself, where stat would follow it and describe the target.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        test::ChildProcess look = test::ChildProcess::Forked(
            [&] {
                const LockFileLook found = LookAtLockFile(path);
                // Both the state and the description have to fit for the child to end with 0.
                return found.state == LockFileState::NotALockFile && found.what == row.what ? 0 : 1;
            },
            test::ChildOptions().InheritAll());
        const std::optional<int> status = look.WaitFor(test::kHangLimit);
        // Without this a child stuck on a FIFO would outlive its row.
        if (!status) look.Kill();

        ASSERT_TRUE(status) << "the look at the lock file hung";
        // The second look serves the failure text and runs just when the comparison fails, by
        // which time the child's look is known to return.
        EXPECT_EQ(*status, 0) << LookAtLockFile(path).what;
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0) << "removed";
        // The same inode shows that the entry was left in place and not replaced by a new one of
        // the same name.
        EXPECT_EQ(after.st_ino, before.st_ino);
        // Takes away a folder as well as a file, and of a link the link alone, not its target.
        fs::remove_all(path);
    }
    // Nothing was written through the link.
    std::ifstream target(staleTarget);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), stale);
}

// "/dev/" is dropped and each remaining slash becomes an underscore. A path outside /dev keeps its
// full length, so its leading slash gives the underscore in "LCK.._tmp_vr52-line".
TEST(SerialLockFilePathTest, NamedAfterTheDeviceBelowDev) {
    const struct {
        std::string device;
        std::string file;
    } cases[] = {
        {"/dev/ttyUSB0", "LCK..ttyUSB0"},
        {"/dev/pts/3", "LCK..pts_3"},
        {"/dev/serial/by-id/usb-adapter", "LCK..serial_by-id_usb-adapter"},
        {"/tmp/vr52-line", "LCK.._tmp_vr52-line"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.device);
        const fs::path path = SerialLockFilePath(row.device);
        EXPECT_EQ(path.filename(), row.file);
        // The folder differs between systems, so the test asks that it exists and leaves its name
        // open.
        EXPECT_TRUE(fs::is_directory(path.parent_path())) << path;
    }
}

// An ended owner matters just when there is a lock file to name. With an empty path the flag
// changes nothing and the plain busy message appears.
TEST(PortBusyErrorTest, TheMessageSaysWhatKeepsThePortClosed) {
    const std::string lockFile = "/var/lock/LCK..ttyUSB0";
    const struct {
        const char* name;
        std::string lockFile;
        bool ownerEnded;
        ComPortErrorKind kind;
        bool namesLockFile;
    } cases[] = {
        {"no lock file in the way", "", false, ComPortErrorKind::PortBusy, false},
        {"lock of a running program", lockFile, false, ComPortErrorKind::PortBusy, false},
        {"stale lock we may not remove", lockFile, true, ComPortErrorKind::StaleLock, true},
        {"no lock file, owner flag alone", "", true, ComPortErrorKind::PortBusy, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const EComPortError error = PortBusyError(row.lockFile, row.ownerEnded);
        EXPECT_EQ(error.Kind(), row.kind);
        if (!row.namesLockFile) {
            EXPECT_EQ(error.Message(), "ie_Open - device already open");
            continue;
        }
        // The message about a stale lock replaces the plain one and does not add to it.
        EXPECT_EQ(error.Message().find("ie_Open"), std::string::npos) << error.Message();
        // The user has to learn which file is in the way, why it is still there and the command
        // that removes it.
        for (const std::string& part : {lockFile + " was left by a program that has ended",
                                        std::string("may not remove it"), "sudo rm " + lockFile}) {
            EXPECT_NE(error.Message().find(part), std::string::npos) << part << " in\n"
                                                                     << error.Message();
        }
    }
}

// Three signals have names in the message; another one is given by its number, which is taken from
// the platform's header because it differs between systems.
TEST(InterruptedErrorTest, NamesTheSignal) {
    const struct {
        int signal;
        std::string message;
    } cases[] = {
        {SIGINT, "interrupted by SIGINT"},
        {SIGTERM, "interrupted by SIGTERM"},
        {SIGHUP, "interrupted by SIGHUP"},
        {SIGUSR1, "interrupted by signal " + std::to_string(SIGUSR1)},
    };
    for (const auto& row : cases) {
        const EComPortError error = InterruptedError(row.signal);
        EXPECT_EQ(error.Kind(), ComPortErrorKind::Interrupted);
        EXPECT_EQ(error.Message(), row.message);
    }
}

}  // namespace
}  // namespace vr52::test
