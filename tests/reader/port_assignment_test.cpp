// Where COM-1 to COM-4 lead: the environment over the user's file over the system's file over
// /dev/ttyUSB<n-1>, with the files in temporary folders named by XDG_CONFIG_HOME and
// XDG_CONFIG_DIRS; and a broken file, which spoils only the COM-n it is broken for: opening
// that one fails as a missing port does, the others open their pseudo-terminal.

#include "port/port_assignment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "port/com_port.h"
#include "port/link_address.h"
#include "port/port_assignment_files.h"
#include "port/serial_port.h"
#include "pseudo_terminal.h"
#include "support/child_process.h"
#include "support/scoped_environment.h"
#include "support/temporary_folder.h"
#include "texts/texts.h"

namespace vr52::test {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnvironment;

class PortAssignmentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(UserDir());
        fs::create_directories(SystemDir());
        userHome_.emplace("XDG_CONFIG_HOME", (root_ / "user").string());
        systemDirs_.emplace("XDG_CONFIG_DIRS",
                            (root_ / "other").string() + ":" + (root_ / "system").string());
        for (int n = 1; n <= 4; ++n) {
            variables_[n - 1].emplace("VR52_COM" + std::to_string(n), std::nullopt);
        }
        ASSERT_FALSE(pty_.slavePath.empty());
    }
    void TearDown() override {
        std::error_code error;
        fs::permissions(UserFile(), fs::perms::owner_all, error);
    }

    fs::path UserDir() const { return root_ / "user" / "vr52"; }
    fs::path SystemDir() const { return root_ / "system" / "vr52"; }
    std::string UserFile() const { return (UserDir() / "ports.ini").string(); }
    std::string SystemFile() const { return (SystemDir() / "ports.ini").string(); }

    // Each write with a time of change of its own: Qt reads a file again only when its size
    // or that time differ from its last reading, and rows written in the same millisecond
    // with the same size would find the row before. People's edits are further apart.
    static void Write(const std::string& path, const std::string& text) {
        static int writes = 0;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        fs::last_write_time(path,
                            fs::file_time_type::clock::now() + std::chrono::seconds(++writes));
    }
    void ClearFiles() const {
        std::error_code error;
        fs::remove_all(UserFile(), error);
        fs::remove_all(SystemFile(), error);
    }

    const TemporaryFolder folder_{"vr52-assignment"};
    const fs::path& root_ = folder_.Path();
    // Its far end stays open, so that its device can be opened as a port.
    const PseudoTerminal pty_ = OpenPseudoTerminal();

  private:
    std::optional<ScopedEnvironment> userHome_;
    std::optional<ScopedEnvironment> systemDirs_;
    std::optional<ScopedEnvironment> variables_[4];
};

TEST_F(PortAssignmentTest, EachSourceDecidesInItsTurn) {
    const struct {
        const char* name;
        std::map<int, std::string> environment;
        const char* user;    // nullptr: no file
        const char* system;  // nullptr: no file
        int number;
        const char* device;
        PortSource source;
    } cases[] = {
        {"nothing anywhere", {}, nullptr, nullptr, 2, "/dev/ttyUSB1", PortSource::Default},
        {"system file",
         {},
         nullptr,
         "[ports]\nCOM2=/dev/zero\n",
         2,
         "/dev/zero",
         PortSource::SystemFile},
        {"user file over system file",
         {},
         "[ports]\nCOM2=/dev/null\n",
         "[ports]\nCOM2=/dev/zero\n",
         2,
         "/dev/null",
         PortSource::UserFile},
        {"environment over user file",
         {{2, "/dev/full"}},
         "[ports]\nCOM2=/dev/null\n",
         "[ports]\nCOM2=/dev/zero\n",
         2,
         "/dev/full",
         PortSource::Environment},
        {"another port's variable",
         {{1, "/dev/full"}},
         "[ports]\nCOM2=/dev/null\n",
         nullptr,
         2,
         "/dev/null",
         PortSource::UserFile},
        {"user's COM-2 leaves COM-1 to the system file",
         {},
         "[ports]\nCOM2=/dev/null\n",
         "[ports]\nCOM1=/dev/zero\n",
         1,
         "/dev/zero",
         PortSource::SystemFile},
        {"user's COM-2 leaves COM-1 to the default",
         {},
         "[ports]\nCOM2=/dev/null\n",
         nullptr,
         1,
         "/dev/ttyUSB0",
         PortSource::Default},
        {"empty entry counts as none",
         {},
         "[ports]\nCOM3=\n",
         "[ports]\nCOM3=/dev/zero\n",
         3,
         "/dev/zero",
         PortSource::SystemFile},
        {"spaces around the value",
         {},
         "[ports]\nCOM4 =  /dev/null  \n",
         nullptr,
         4,
         "/dev/null",
         PortSource::UserFile},
        {"a key outside [ports] is not read",
         {},
         "COM1=/dev/null\n",
         nullptr,
         1,
         "/dev/ttyUSB0",
         PortSource::Default},
        {"other groups and comments",
         {},
         "; mine\n[window]\nCOM1=/dev/zero\n[ports]\nCOM1=/dev/null\n",
         nullptr,
         1,
         "/dev/null",
         PortSource::UserFile},
        // Qt's list form: a path that holds a comma is written in quotes.
        {"a comma in the path, quoted",
         {},
         "[ports]\nCOM1=\"/dev/a,b\"\n",
         nullptr,
         1,
         "/dev/a,b",
         PortSource::UserFile},
        {"a link in the user file",
         {},
         "[ports]\nCOM2=tcp://10.0.0.5:4001\n",
         "[ports]\nCOM2=/dev/zero\n",
         2,
         "tcp://10.0.0.5:4001",
         PortSource::UserFile},
        {"a link in the environment",
         {{3, "modbus-tcp://[fe80::1%eth0]:502"}},
         "[ports]\nCOM3=/dev/null\n",
         nullptr,
         3,
         "modbus-tcp://[fe80::1%eth0]:502",
         PortSource::Environment},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ClearFiles();
        if (row.user != nullptr) Write(UserFile(), row.user);
        if (row.system != nullptr) Write(SystemFile(), row.system);
        std::optional<ScopedEnvironment> variables[4];
        for (const auto& [number, value] : row.environment) {
            variables[number - 1].emplace("VR52_COM" + std::to_string(number), value);
        }
        const PortAssignment assignment = AssignedPort(row.number);
        EXPECT_EQ(assignment.device, row.device);
        EXPECT_EQ(assignment.source, row.source);
        // A link is not looked up: only its form counts.
        if (NamesNetworkLink(row.device)) {
            EXPECT_EQ(assignment.problem, "");
        }
        EXPECT_FALSE(assignment.echo);
        const std::string file = row.source == PortSource::UserFile     ? UserFile()
                                 : row.source == PortSource::SystemFile ? SystemFile()
                                                                        : "";
        EXPECT_EQ(assignment.file, file);
        EXPECT_EQ(AssignedPortDevice(row.number), row.device);
    }
}

// The word after the device that says that its adapter echoes every request.
TEST_F(PortAssignmentTest, AnEntrySaysWhetherItsAdapterEchoes) {
    const struct {
        const char* name;
        const char* variable;  // VR52_COM3; nullptr: none
        const char* user;
        const char* device;
        bool echo;
        const char* problem;
    } cases[] = {
        {"the word after a comma", nullptr, "[ports]\nCOM3=/dev/null,echo\n", "/dev/null", true,
         ""},
        {"blanks around the comma, any case", nullptr, "[ports]\nCOM3 = /dev/null , Echo\n",
         "/dev/null", true, ""},
        {"a quoted path with a comma", nullptr, "[ports]\nCOM3=\"/dev/a,b\",echo\n", "/dev/a,b",
         true, "no such device"},
        {"a comment after it", nullptr, "[ports]\nCOM3=/dev/null,echo ; two-wire\n", "/dev/null",
         true, ""},
        {"no word", nullptr, "[ports]\nCOM3=/dev/null\n", "/dev/null", false, ""},
        {"a comma without a word", nullptr, "[ports]\nCOM3=/dev/null,\n", "/dev/null", false, ""},
        {"a link that echoes", nullptr, "[ports]\nCOM3=tcp://10.0.0.5:4001,echo\n",
         "tcp://10.0.0.5:4001", true, ""},
        {"the environment's", "/dev/null,echo", "[ports]\nCOM3=/dev/zero\n", "/dev/null", true, ""},
        // Only the known word is taken off the variable: a comma may be part of a path.
        {"the environment's other comma", "/dev/a,b", nullptr, "/dev/a,b", false, "no such device"},
        {"a malformed link", nullptr, "[ports]\nCOM3=tcp://10.0.0.5,echo\n", "tcp://10.0.0.5", true,
         "no port after the host (HOST:PORT); a link is tcp://HOST:PORT or "
         "modbus-tcp://HOST:PORT"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ClearFiles();
        if (row.user != nullptr) Write(UserFile(), row.user);
        std::optional<ScopedEnvironment> variable;
        if (row.variable != nullptr) variable.emplace("VR52_COM3", row.variable);
        const PortAssignment assignment = AssignedPort(3);
        EXPECT_EQ(assignment.device, row.device);
        EXPECT_EQ(assignment.echo, row.echo);
        EXPECT_EQ(assignment.problem, row.problem);
        EXPECT_EQ(AssignedPortEchoes(3), row.echo);
        // Another port says nothing of it.
        EXPECT_FALSE(AssignedPortEchoes(2));
    }
}

// The configuration folders as the freedesktop.org base directories name them.
TEST(ConfigFolders, FromTheXdgVariablesElseTheirDefaults) {
    const struct {
        const char* name;
        std::optional<std::string> configHome;
        std::optional<std::string> configDirs;
        std::string user;
        std::vector<std::string> system;
    } cases[] = {
        {"both set", "/c/home", "/c/a:/c/b", "/c/home", {"/c/a", "/c/b"}},
        {"neither set", std::nullopt, std::nullopt, "/h/.config", {"/etc/xdg"}},
        {"both empty", "", "", "/h/.config", {"/etc/xdg"}},
        {"a relative XDG_CONFIG_HOME is ignored", "c/home", "/c/a", "/h/.config", {"/c/a"}},
        {"empty entries are none", "/c/home", ":/c/a::/c/b:", "/c/home", {"/c/a", "/c/b"}},
    };
    const ScopedEnvironment home("HOME", "/h");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const ScopedEnvironment configHome("XDG_CONFIG_HOME", row.configHome);
        const ScopedEnvironment configDirs("XDG_CONFIG_DIRS", row.configDirs);
        EXPECT_EQ(assignment_files::UserConfigFolder(), row.user);
        EXPECT_EQ(assignment_files::SystemConfigFolders(), row.system);
    }
}

TEST_F(PortAssignmentTest, AChangedFileCountsAtTheNextLookup) {
    Write(UserFile(), "[ports]\nCOM1=/dev/null\n");
    EXPECT_EQ(AssignedPortDevice(1), "/dev/null");
    // Same length: only the content and the time of change tell it.
    Write(UserFile(), "[ports]\nCOM1=/dev/full\n");
    EXPECT_EQ(AssignedPortDevice(1), "/dev/full");
    fs::remove(UserFile());
    EXPECT_EQ(AssignedPortDevice(1), "/dev/ttyUSB0");
}

// Opening COM-`number` through the port the window uses: "" when it opened, else the error's
// text.
std::string OpenThroughPort(int number) {
    ApdComPort port;
    port.SetComNumber(number);
    try {
        port.SetOpen(true);
    } catch (const EComPortError& error) {
        return error.what();
    }
    port.SetOpen(false);
    return "";
}

TEST_F(PortAssignmentTest, ABrokenEntrySpoilsOnlyItsPortAndOpensAsAMissingPort) {
    const std::string pty = pty_.slavePath;
    const struct {
        const char* name;
        std::string user;
        const char* problem;  // in AssignedPort(2).problem
        const char* fileProblem;
    } cases[] = {
        {"a line without '='", "[ports]\nCOM1=" + pty + "\nCOM2 /dev/ttyACM0\n",
         "line 3 cannot be read: 'COM2 /dev/ttyACM0' (expected COM2=DEVICE)",
         "syntax error in line 3: 'COM2 /dev/ttyACM0' (expected [ports] and COM<N>=DEVICE lines)"},
        {"a device that is gone", "[ports]\nCOM1=" + pty + "\nCOM2=/dev/serial/by-id/usb-gone\n",
         "no such device", ""},
        {"not an absolute path", "[ports]\nCOM2=ttyACM0\nCOM1=" + pty + "\n",
         "'ttyACM0' is not an absolute path", ""},
        {"an unknown word after the device", "[ports]\nCOM1=" + pty + "\nCOM2=" + pty + ",ehco\n",
         "unknown word 'ehco' after the device (expected echo)", ""},
        {"a comma in a path without quotes", "[ports]\nCOM2=/dev/a,b\nCOM1=" + pty + "\n",
         "unknown word 'b' after the device (expected echo)", ""},
        {"a malformed link", "[ports]\nCOM1=" + pty + "\nCOM2=tcp://127.0.0.1:0\n",
         "the port is no number from 1 to 65535; a link is tcp://HOST:PORT or "
         "modbus-tcp://HOST:PORT",
         ""},
    };
    // The system file would give COM-2 a device that opens: a broken user entry must not fall
    // back to it, since the user meant another adapter.
    Write(SystemFile(), "[ports]\nCOM2=" + pty + "\n");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Write(UserFile(), row.user);
        const PortAssignment broken = AssignedPort(2);
        EXPECT_EQ(broken.source, PortSource::UserFile);
        EXPECT_EQ(broken.problem, row.problem);
        EXPECT_FALSE(fs::exists(broken.device)) << broken.device;
        EXPECT_EQ(UserAssignmentFile().problem, row.fileProblem);
        EXPECT_EQ(OpenThroughPort(2), kNoSuchPortMessage);
        EXPECT_EQ(OpenThroughPort(1), "");
    }
}

TEST_F(PortAssignmentTest, AnUnreadableFileSpoilsEveryPortItMightDecide) {
    const std::string pty = pty_.slavePath;
    Write(SystemFile(), "[ports]\nCOM2=" + pty + "\n");
    const struct {
        const char* name;
        bool needsNonRoot;
        const char* fileProblem;
    } cases[] = {
        {"a folder in its place", false, "cannot be read: "},
        {"no read permission", true, "cannot be read: Permission denied"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::error_code error;
        fs::remove_all(UserFile(), error);
        if (row.needsNonRoot) {
            if (geteuid() == 0) {
                // Root reads any file: nothing to see here.
                continue;
            }
            Write(UserFile(), "[ports]\nCOM1=" + pty + "\n");
            fs::permissions(UserFile(), fs::perms::none);
        } else {
            fs::create_directory(UserFile());
        }
        EXPECT_EQ(UserAssignmentFile().problem.rfind(row.fileProblem, 0), 0u)
            << UserAssignmentFile().problem;
        // Not the system file's working COM-2: the user's file may have named another adapter.
        EXPECT_EQ(OpenThroughPort(2), kNoSuchPortMessage);
        EXPECT_EQ(AssignedPort(2).problem.rfind("the file cannot be read", 0), 0u);
        // The environment still decides first.
        ScopedEnvironment com1("VR52_COM1", pty);
        EXPECT_EQ(OpenThroughPort(1), "");
    }
}

// What stands at the user's ports.ini may be anything: a FIFO must not hold `vr52 ports` or a
// read for ever, a link to /dev/zero or a huge file must not be read whole, and a file that
// cannot even be looked at (a closed folder, a link loop) is no missing file: COM-2 must not
// fall back to the system file's device, which may be another adapter. Through the tool, so
// that a hang is bounded and a crash shows as its status.
TEST_F(PortAssignmentTest, AFileThatIsNoFileOrCannotBeLookedAtIsUnreadable) {
    Write(SystemFile(), "[ports]\nCOM2=" + pty_.slavePath + "\n");
    // Others must reach the folders when the tool runs as "nobody".
    fs::permissions(root_, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    fs::permissions(root_ / "user",
                    fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    std::vector<std::string> asAnotherUser;
    if (geteuid() == 0) {
        const std::optional<std::string> setpriv = test::FindOnPath("setpriv");
        if (setpriv) {
            asAnotherUser = {*setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
            std::vector<std::string> help = asAnotherUser;
            help.insert(help.end(), {VR52_EXECUTABLE, "ports", "--help"});
            if (test::RunToEnd(help).status != 0) asAnotherUser.clear();
        }
    }
    const bool closedFolderTestable = geteuid() != 0 || !asAnotherUser.empty();
    const struct {
        const char* name;
        std::function<void()> plant;
        const char* why;
        bool closedFolder;  // the folder is closed to the user who runs the tool
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(UserFile().c_str(), 0644), 0); },
         "it is a FIFO, not a file", false},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", UserFile()); },
         "it is a device, not a file", false},
        {"a 200 MB file",
         [&] {
             Write(UserFile(), "[ports]\nCOM2=/dev/null\n");
             fs::resize_file(UserFile(), 200 * 1024 * 1024);
         },
         "it is larger than an assignment file's 64 KiB", false},
        {"a link loop", [&] { fs::create_symlink("ports.ini", UserFile()); },
         "Too many levels of symbolic links", false},
        {"a folder closed to the user",
         [&] {
             Write(UserFile(), "[ports]\nCOM2=/dev/null\n");
             fs::permissions(UserDir(), geteuid() == 0 ? fs::perms::owner_all : fs::perms::none);
         },
         "Permission denied", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.closedFolder && !closedFolderTestable) continue;
        row.plant();
        std::vector<std::string> ports =
            row.closedFolder ? asAnotherUser : std::vector<std::string>{};
        std::vector<std::string> read = ports;
        ports.insert(ports.end(), {VR52_EXECUTABLE, "ports"});
        read.insert(read.end(),
                    {VR52_EXECUTABLE, "read", "--port", "2", "--address", "1", "--timeout", "100"});

        const test::Finished listing = test::RunToEnd(ports, test::ChildOptions());
        const test::Finished reading = test::RunToEnd(read, test::ChildOptions());

        EXPECT_NE(listing.out.find("user file: " + UserFile() + ": cannot be read: " + row.why),
                  std::string::npos)
            << listing.status << "\n"
            << listing.out << listing.err;
        EXPECT_EQ(reading.status, 3) << reading.err;
        EXPECT_NE(reading.err.find(kNoSuchPortMessage), std::string::npos) << reading.err;
        fs::permissions(UserDir(), fs::perms::owner_all);
        std::error_code error;
        fs::remove(UserFile(), error);
    }
}

TEST_F(PortAssignmentTest, WritingKeepsTheRestAndRefusesABrokenFile) {
    Write(UserFile(), "; kept\n[ports]\nCOM1=/dev/null\n[window]\nx=1\n");
    EXPECT_EQ(WriteUserAssignment(3, "/dev/zero"), "");
    EXPECT_EQ(AssignedPortDevice(3), "/dev/zero");
    EXPECT_EQ(AssignedPortDevice(1), "/dev/null");
    EXPECT_EQ(WriteUserAssignment(1, ""), "");
    EXPECT_EQ(AssignedPort(1).source, PortSource::Default);
    EXPECT_EQ(AssignedPortDevice(3), "/dev/zero");

    const std::string broken = "[ports]\nCOM2 /dev/ttyACM0\nCOM1=/dev/null\n";
    Write(UserFile(), broken);
    EXPECT_EQ(WriteUserAssignment(3, "/dev/zero"),
              "cannot change " + UserFile() +
                  ": syntax error in line 2: 'COM2 /dev/ttyACM0' (expected [ports] and "
                  "COM<N>=DEVICE lines); correct or remove it first");
    std::ifstream file(UserFile());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), broken);

    // Removing from no file makes none.
    fs::remove(UserFile());
    EXPECT_EQ(WriteUserAssignment(2, ""), "");
    EXPECT_FALSE(fs::exists(UserFile()));
    // Writing makes the folder too.
    fs::remove_all(UserDir());
    EXPECT_EQ(WriteUserAssignment(2, "/dev/null"), "");
    EXPECT_EQ(AssignedPortDevice(2), "/dev/null");
}

// The echo word is written after the device as Qt's list form has it, and read back so; a new
// assignment says what it is told, the echo too.
TEST_F(PortAssignmentTest, WritingTheEchoWord) {
    const struct {
        const char* name;
        int number;
        const char* device;
        bool echo;
        const char* after;
    } cases[] = {
        {"a device that echoes", 3, "/dev/null", true, "[ports]\nCOM3=/dev/null,echo\n"},
        {"the same without echo", 3, "/dev/null", false, "[ports]\nCOM3=/dev/null\n"},
        {"a quoted path", 3, "/dev/a,b", true, "[ports]\nCOM3=\"/dev/a,b\",echo\n"},
        {"a link", 3, "modbus-tcp://[::1]:502", true,
         "[ports]\nCOM3=modbus-tcp://[::1]:502,echo\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WriteUserAssignment(row.number, row.device, row.echo), "");
        std::ifstream file(UserFile(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), row.after);
        EXPECT_EQ(AssignedPortDevice(row.number), row.device);
        EXPECT_EQ(AssignedPortEchoes(row.number), row.echo);
    }
}

// The user's file is edited as text: only COM<n>'s line in [ports] changes, whatever else
// the user wrote stays as it was, line ends included.
TEST_F(PortAssignmentTest, WritingChangesOnlyTheAssignmentsLine) {
    const struct {
        const char* name;
        const char* before;
        int number;
        const char* device;  // "": removed
        const char* after;
    } cases[] = {
        {"replaced in place, comments and other groups kept",
         "; mine\n[window]\nCOM1=/dev/zero\n[ports]\n; note\nCOM1=/dev/null\nCOM2=/dev/full\n", 1,
         "/dev/zero",
         "; mine\n[window]\nCOM1=/dev/zero\n[ports]\n; note\nCOM1=/dev/zero\nCOM2=/dev/full\n"},
        {"added at the end of [ports], not of the file",
         "[ports]\nCOM1=/dev/null\n\n[window]\nx=1\n", 3, "/dev/zero",
         "[ports]\nCOM1=/dev/null\nCOM3=/dev/zero\n\n[window]\nx=1\n"},
        {"the group added when missing", "; mine\n[window]\nx=1\n", 2, "/dev/zero",
         "; mine\n[window]\nx=1\n\n[ports]\nCOM2=/dev/zero\n"},
        {"the last key removed", "[ports]\nCOM2=/dev/null\n", 2, "", "[ports]\n"},
        {"removed with the rest kept", "[ports]\nCOM1=/dev/null\nCOM2=/dev/zero\n; end\n", 1, "",
         "[ports]\nCOM2=/dev/zero\n; end\n"},
        {"CRLF line ends kept", "[ports]\r\nCOM1=/dev/null\r\n", 2, "/dev/zero",
         "[ports]\r\nCOM1=/dev/null\r\nCOM2=/dev/zero\r\n"},
        {"one line left of several for the port", "[ports]\nCOM1=/dev/a\nCOM1 = /dev/b\n", 1,
         "/dev/zero", "[ports]\nCOM1=/dev/zero\n"},
        {"no line end after the last line", "[ports]\nCOM1=/dev/null", 2, "/dev/zero",
         "[ports]\nCOM1=/dev/null\nCOM2=/dev/zero\n"},
        {"a new group after a last line without line end", "[window]\nCOM1=/dev/zero", 1,
         "/dev/zero", "[window]\nCOM1=/dev/zero\n\n[ports]\nCOM1=/dev/zero\n"},
        {"a comment without line end stays so", "[ports]\nCOM1=/dev/null\n; end", 1, "",
         "[ports]\n; end"},
        {"quoted when the reading would take it apart", "", 1, "/dev/a,b;c\"d\\e",
         "[ports]\nCOM1=\"/dev/a,b;c\\\"d\\\\e\"\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ClearFiles();
        if (*row.before != '\0') Write(UserFile(), row.before);
        EXPECT_EQ(WriteUserAssignment(row.number, row.device), "");
        std::ifstream file(UserFile(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), row.after);
        if (*row.device != '\0') {
            EXPECT_EQ(AssignedPortDevice(row.number), row.device);
        } else {
            EXPECT_EQ(AssignedPort(row.number).source, PortSource::Default);
        }
    }
}

// The file is replaced whole: through a link to it (a dotfile manager's), the link stays and
// its target changes; the file's permissions stay; nothing else is left in the folder.
TEST_F(PortAssignmentTest, WritingReplacesTheFileBehindALinkWithItsPermissions) {
    const fs::path target = root_ / "dotfiles" / "ports.ini";
    fs::create_directories(target.parent_path());
    Write(target.string(), "[ports]\nCOM1=/dev/null\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target, UserFile());

    EXPECT_EQ(WriteUserAssignment(2, "/dev/zero"), "");
    EXPECT_TRUE(fs::is_symlink(UserFile()));
    std::ifstream file(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}),
              "[ports]\nCOM1=/dev/null\nCOM2=/dev/zero\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    for (const fs::path& folder : {target.parent_path(), UserDir()}) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"ports.ini"}) << folder;
    }
}

}  // namespace
}  // namespace vr52::test
