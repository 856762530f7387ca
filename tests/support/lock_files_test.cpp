// The lock-file scan the window tests use to see that a port was let go: it looks into folders
// every user may write, so nothing planted there may stop it.

#include "support/lock_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temporary_folder.h"

namespace vr52::test {
namespace {

class LockFilesTest : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path) << text;
        return std::filesystem::canonical(path).string();
    }

    const TemporaryFolder temporary_{"vr52-locks"};
    const std::filesystem::path& folder_ = temporary_.Path();
};

TEST_F(LockFilesTest, FindsTheOwnersLocksInBothFormsAndPassesOverWhatIsNoFile) {
    const pid_t owner = 4242;
    const std::string qtForm = Write("LCK..ttyUSB0", "4242\nvr52-reader\nhost\n");
    const std::string uucpForm = Write("LCK..ttyUSB1", "      4242\n");
    Write("LCK..ttyUSB2", "42420\n");
    Write("lock-of-4242", "4242\n");
    // A FIFO with no writer: an ordinary open for reading waits for one for ever.
    ASSERT_EQ(::mkfifo((folder_ / "LCK..fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder_ / "LCK..fifo", folder_ / "LCK..link-to-fifo");

    // In a copy of this process, so that a scan that hangs fails the test instead.
    const std::vector<std::string> folders = {folder_.string()};
    ChildProcess scan = ChildProcess::Forked(
        [&] {
            const std::vector<std::string> held = LockFilesHeldBy(owner, folders);
            const bool both = held.size() == 2 &&
                              std::find(held.begin(), held.end(), qtForm) != held.end() &&
                              std::find(held.begin(), held.end(), uucpForm) != held.end();
            return both ? 0 : 1;
        },
        ChildOptions().InheritAll());
    const std::optional<int> status = scan.WaitFor(kHangLimit);
    if (!status) scan.Kill();
    ASSERT_TRUE(status.has_value()) << "the scan hung on the FIFO";
    EXPECT_EQ(*status, 0) << "not exactly the two locks of the owner";
    EXPECT_EQ(LockFilesHeldBy(owner + 1, folders), std::vector<std::string>{});
}

// The lock files of one device name go, in every folder; those of other names stay.
TEST_F(LockFilesTest, LeftLockFilesOfALineAreRemovedByItsName) {
    const TemporaryFolder other{"vr52-locks"};
    const std::vector<std::string> folders = {folder_.string(), other.Path().string()};
    for (const std::string& folder : folders) {
        std::ofstream(std::filesystem::path(folder) / "LCK..pts_7") << "4242\n";
    }
    Write("LCK..pts_70", "4242\n");
    Write("LCK..ttyUSB0", "4242\n");

    RemoveLeftLockFiles("/dev/pts/7", folders);

    EXPECT_FALSE(std::filesystem::exists(folder_ / "LCK..pts_7"));
    EXPECT_FALSE(std::filesystem::exists(other.Path() / "LCK..pts_7"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "LCK..pts_70"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "LCK..ttyUSB0"));
}

}  // namespace
}  // namespace vr52::test
