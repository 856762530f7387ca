// What a user whom a serial device refuses is told, by `vr52 read` and by `vr52 ports`: the
// device's own group to join, and only where joining it would open the device. Run as "nobody"
// against a pseudo-terminal given the owner, group and mode of each case.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pseudo_terminal.h"
#include "support/child_process.h"
#include "support/lock_files.h"

namespace vr52::test {
namespace {

constexpr uid_t kNobody = 65534;

gid_t GroupId(const char* name) {
    const group* entry = ::getgrnam(name);
    return entry != nullptr ? entry->gr_gid : static_cast<gid_t>(-1);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The lines of `vr52 ports` about `device`: from its name to the empty line after them. The
// machine's other serial devices are listed too, each with its own access.
std::string EntryOf(const std::string& listing, const std::string& device) {
    const std::size_t start = listing.find(device + "\n");
    if (start == std::string::npos) return {};
    const std::size_t end = listing.find("\n\n", start);
    return listing.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

TEST(AccessHintTest, TheDevicesGroupIsNamedOnlyWhereJoiningItWouldOpenTheDevice) {
    const std::optional<std::string> setpriv = test::FindOnPath("setpriv");
    if (::geteuid() != 0 || !setpriv) {
        GTEST_SKIP() << "needs root and setpriv to run the tool as an ordinary user";
    }
    const gid_t dialout = GroupId("dialout");
    const gid_t uucp = GroupId("uucp");
    if (dialout == static_cast<gid_t>(-1) || uucp == static_cast<gid_t>(-1)) {
        GTEST_SKIP() << "needs the groups dialout and uucp";
    }
    const std::vector<std::string> asNobody = {*setpriv, "--reuid=65534", "--regid=65534"};
    // A build tree in a folder closed to others (a home folder) cannot be run as nobody.
    std::vector<std::string> help = asNobody;
    for (const char* argument : {"--clear-groups", VR52_EXECUTABLE, "read", "--help"})
        help.push_back(argument);
    if (RunToEnd(help).status != 0) GTEST_SKIP() << "the tool cannot run as nobody here";

    const PseudoTerminal line = OpenPseudoTerminal();
    ASSERT_FALSE(line.slavePath.empty());
    const std::string& device = line.slavePath;
    RemoveLeftLockFiles(device);
    const std::string join =
        ": add the user to the dialout group (sudo usermod -aG dialout $USER) and log in again";
    const struct {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::string nobodysGroups;  // setpriv's option for the supplementary groups
        std::string hint;           // "" where no group may be named
    } cases[] = {
        {"dialout's device", 0, dialout, 0660, "--clear-groups", join},
        {"uucp's device", 0, uucp, 0660, "--clear-groups",
         ": add the user to the uucp group (sudo usermod -aG uucp $USER) and log in again"},
        {"root's device", 0, 0, 0600, "--clear-groups", ""},
        {"root's group may read and write", 0, 0, 0660, "--clear-groups", ""},
        {"dialout may only read", 0, dialout, 0640, "--clear-groups", ""},
        // Its owner is shut out; dialout, which the user is in, may read and write.
        {"user in dialout already", kNobody, dialout, 0060, "--groups=" + std::to_string(dialout),
         ""},
    };
    const std::string refused =
        "access to " + device + " refused: Permission denied; this user may not open the port";
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(::chown(device.c_str(), row.owner, row.group), 0);
        ASSERT_EQ(::chmod(device.c_str(), row.mode), 0);
        std::vector<std::string> nobody = asNobody;
        nobody.push_back(row.nobodysGroups);
        nobody.push_back(VR52_EXECUTABLE);

        std::vector<std::string> read = nobody;
        for (const std::string argument : {"read", "--device", device.c_str(), "--address", "1"})
            read.push_back(argument);
        const Finished readRun = RunToEnd(read, {"LC_ALL=C"});
        EXPECT_EQ(readRun.status, 3) << readRun.err;

        // The window's ports lead nowhere else: no assignment file of this machine counts.
        std::vector<std::string> ports = nobody;
        ports.push_back("ports");
        const Finished portsRun = RunToEnd(
            ports, {"LC_ALL=C", "VR52_COM1=" + device, "XDG_CONFIG_HOME=/nonexistent/config",
                    "XDG_CONFIG_DIRS=/nonexistent/system-config"});
        EXPECT_EQ(portsRun.status, 0) << portsRun.err;

        for (const std::string& said : {readRun.err, EntryOf(portsRun.out, device)}) {
            EXPECT_TRUE(Contains(said, refused + row.hint + "\n")) << said;
            if (row.hint.empty()) {
                EXPECT_FALSE(Contains(said, "usermod")) << said;
                EXPECT_FALSE(Contains(said, "log in again")) << said;
            }
        }
    }
}

}  // namespace
}  // namespace vr52::test
