// Where COM-1 to COM-4 lead: the environment over the user's file over the system's file over
// /dev/ttyUSB<n-1>, with the files in temporary folders named by XDG_CONFIG_HOME and
// XDG_CONFIG_DIRS; and a broken file, which spoils only the COM-n it is broken for: opening
// that one fails as a missing port does, the others open their pseudo-terminal.

#include "port/port_assignment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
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
#include "port/system_port.h"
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

// The words after the device: its adapter echoes every request, its openings switch the RS-485
// mode on.
TEST_F(PortAssignmentTest, AnEntrySaysWhetherItsAdapterEchoesAndWhetherItNeedsRs485) {
    const struct {
        const char* name;
        const char* variable;  // VR52_COM3; nullptr: none
        const char* user;
        const char* device;
        bool echo;
        bool rs485;
        const char* problem;
    } cases[] = {
        {"the word after a comma", nullptr, "[ports]\nCOM3=/dev/null,echo\n", "/dev/null", true,
         false, ""},
        {"blanks around the comma, any case", nullptr, "[ports]\nCOM3 = /dev/null , Echo\n",
         "/dev/null", true, false, ""},
        {"a quoted path with a comma", nullptr, "[ports]\nCOM3=\"/dev/a,b\",echo\n", "/dev/a,b",
         true, false, "no such device"},
        {"a comment after it", nullptr, "[ports]\nCOM3=/dev/null,echo ; two-wire\n", "/dev/null",
         true, false, ""},
        {"no word", nullptr, "[ports]\nCOM3=/dev/null\n", "/dev/null", false, false, ""},
        {"a comma without a word", nullptr, "[ports]\nCOM3=/dev/null,\n", "/dev/null", false, false,
         ""},
        {"a link that echoes", nullptr, "[ports]\nCOM3=tcp://10.0.0.5:4001,echo\n",
         "tcp://10.0.0.5:4001", true, false, ""},
        {"the environment's", "/dev/null,echo", "[ports]\nCOM3=/dev/zero\n", "/dev/null", true,
         false, ""},
        // Only the known word is taken off the variable: a comma may be part of a path.
        {"the environment's other comma", "/dev/a,b", nullptr, "/dev/a,b", false, false,
         "no such device"},
        {"a malformed link", nullptr, "[ports]\nCOM3=tcp://10.0.0.5,echo\n", "tcp://10.0.0.5", true,
         false,
         "no port after the host (HOST:PORT); a link is tcp://HOST:PORT or "
         "modbus-tcp://HOST:PORT"},
        {"rs485 alone", nullptr, "[ports]\nCOM3=/dev/null,rs485\n", "/dev/null", false, true, ""},
        {"rs485 before echo, any case", nullptr, "[ports]\nCOM3=/dev/null, RS485 ,echo\n",
         "/dev/null", true, true, ""},
        {"echo before rs485", nullptr, "[ports]\nCOM3=/dev/null,echo,rs485\n", "/dev/null", true,
         true, ""},
        {"the environment's rs485", "/dev/null,rs485", nullptr, "/dev/null", false, true, ""},
        {"the environment's both words", "/dev/null,rs485,echo", nullptr, "/dev/null", true, true,
         ""},
        // A word is taken off once: a second one is part of the device as given.
        {"the environment's word twice", "/dev/null,rs485,rs485", nullptr, "/dev/null,rs485", false,
         true, "no such device"},
        {"a misspelt word", nullptr, "[ports]\nCOM3=/dev/null,rs-485\n", "", false, false,
         "line 2: unknown word 'rs-485' after the device (expected echo or rs485)"},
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
        EXPECT_EQ(assignment.rs485, row.rs485);
        EXPECT_EQ(assignment.problem, row.problem);
        EXPECT_EQ(AssignedPortEchoes(3), row.echo);
        // The word asks for the kernel's defaults.
        EXPECT_EQ(AssignedPortRs485(3),
                  row.rs485 ? std::optional<Rs485Settings>(Rs485Settings{}) : std::nullopt);
        // Another port says nothing of it.
        EXPECT_FALSE(AssignedPortEchoes(2));
        EXPECT_FALSE(AssignedPortRs485(2));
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
    RoutedPort port = MakeSystemPort(AssignedPortDevice);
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
        const char* device;   // AssignedPort(2).device: "" for none
        const char* problem;  // in AssignedPort(2).problem
        const char* fileProblem;
    } cases[] = {
        {"a line without '='", "[ports]\nCOM1=" + pty + "\nCOM2 /dev/ttyACM0\n", "",
         "line 3: 'COM2 /dev/ttyACM0' is not an entry (expected COM2=DEVICE)",
         "line 3: 'COM2 /dev/ttyACM0' is not an entry (expected COM2=DEVICE)"},
        {"a device that is gone", "[ports]\nCOM1=" + pty + "\nCOM2=/dev/serial/by-id/usb-gone\n",
         "/dev/serial/by-id/usb-gone", "no such device", ""},
        {"not an absolute path", "[ports]\nCOM2=ttyACM0\nCOM1=" + pty + "\n", "",
         "'ttyACM0' is not an absolute path", ""},
        {"an unknown word after the device", "[ports]\nCOM1=" + pty + "\nCOM2=" + pty + ",ehco\n",
         "", "line 3: unknown word 'ehco' after the device (expected echo or rs485)",
         "line 3: unknown word 'ehco' after the device (expected echo or rs485)"},
        {"a comma in a path without quotes", "[ports]\nCOM2=/dev/a,b\nCOM1=" + pty + "\n", "",
         "line 2: unknown word 'b' after the device (expected echo or rs485)",
         "line 2: unknown word 'b' after the device (expected echo or rs485)"},
        {"a malformed link", "[ports]\nCOM1=" + pty + "\nCOM2=tcp://127.0.0.1:0\n",
         "tcp://127.0.0.1:0",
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
        EXPECT_EQ(broken.device, row.device);
        EXPECT_EQ(UserAssignmentFile().problem, row.fileProblem);
        EXPECT_EQ(OpenThroughPort(2), kNoSuchPortMessage);
        EXPECT_EQ(OpenThroughPort(1), "");
    }
}

std::string Utf16(std::string_view ascii, bool littleEndian) {
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : ascii) {
        bytes += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return bytes;
}

// Every form that editors and INI readers of both systems give such a file: each is read as
// written, or makes the port fail with what `vr52 ports` shows, never the system file's
// device. The system file names the pseudo-terminal for every port, so that a fall-back
// would open.
TEST_F(PortAssignmentTest, EveryFormOfTheFileReadsAsWrittenOrFailsItsPortAloud) {
    using namespace std::string_literals;
    const std::string pty = pty_.slavePath;
    const std::string anyLine =
        "the file cannot be used: line 3: '/dev/zero' is not an entry (expected [ports] and "
        "COM<N>=DEVICE lines)";
    const std::string noMark =
        "cannot be read: it looks like UTF-16 without a byte order mark; save it as UTF-8 or as "
        "UTF-16 with one";
    const struct {
        const char* name;
        std::string user;
        std::string device;  // AssignedPort(2).device: "" for none
        bool echo;
        std::string problem;      // AssignedPort(2).problem
        bool everyPort;           // COM-4 fails alike
        std::string fileProblem;  // UserAssignmentFile().problem
    } cases[] = {
        {"a UTF-8 byte order mark", "\xEF\xBB\xBF[ports]\nCOM2=/dev/null\n", "/dev/null", false, "",
         false, ""},
        {"UTF-16LE with its mark", Utf16("[ports]\r\nCOM2=/dev/null\r\n", true), "/dev/null", false,
         "", false, ""},
        {"UTF-16BE with its mark", Utf16("[ports]\r\nCOM2=/dev/null,echo\r\n", false), "/dev/null",
         true, "", false, ""},
        {"CR line ends", "[ports]\rCOM1=" + pty + "\rCOM2=/dev/null\r", "/dev/null", false, "",
         false, ""},
        {"CRLF line ends", "[ports]\r\nCOM2=/dev/null\r\n", "/dev/null", false, "", false, ""},
        {"[Ports]", "[Ports]\nCOM2=/dev/null\n", "/dev/null", false, "", false, ""},
        {"[PORTS] and com2=", "[PORTS]\ncom2=/dev/null\n", "/dev/null", false, "", false, ""},
        {"blanks in the group line, a comment after it", "[ ports ] ; mine\nCOM2=/dev/null\n",
         "/dev/null", false, "", false, ""},
        {"a backslash is a backslash", "[ports]\nCOM2=/dev/a\\nb\\\\c\n", "/dev/a\\nb\\\\c", false,
         "no such device", false, ""},
        {"a Windows path", "[ports]\nCOM2=C:\\dev\\nothing\n", "", false,
         "'C:\\dev\\nothing' is not an absolute path", false, ""},
        // As every version of --assign wrote what the reading would take apart.
        {"the writer's quotes and escapes", "[ports]\nCOM2=\"/dev/a,b;c\\\"d\\\\e\",echo\n",
         "/dev/a,b;c\"d\\e", true, "no such device", false, ""},
        {"the writer's quoted backslash", "[ports]\nCOM2=\"/dev/x\\\\y\"\n", "/dev/x\\y", false,
         "no such device", false, ""},
        {"a line set twice alike", "[ports]\nCOM2=/dev/null\ncom2 = /dev/null\n", "/dev/null",
         false, "", false, ""},
        {"a NUL in the path", "[ports]\nCOM2=/dev/null\0/x\n"s, "", false, "line 2: a NUL byte",
         false, "line 2: a NUL byte"},
        {"UTF-16 without its mark", Utf16("[ports]\nCOM2=/dev/null\n", true).substr(2), "", false,
         "the file " + noMark, true, noMark},
        {"UTF-16 with half a surrogate pair", "\xFF\xFE[\0\x00\xD8"s, "", false,
         "the file cannot be read: it is not UTF-16LE text: half of a surrogate pair", true,
         "cannot be read: it is not UTF-16LE text: half of a surrogate pair"},
        {"a line for the port that is no entry", "[ports]\nCOM1=" + pty + "\nCOM2 /dev/null\n", "",
         false, "line 3: 'COM2 /dev/null' is not an entry (expected COM2=DEVICE)", false,
         "line 3: 'COM2 /dev/null' is not an entry (expected COM2=DEVICE)"},
        {"a line for any port that is no entry", "[ports]\nCOM2=/dev/null\n/dev/zero\n", "", false,
         anyLine, true, anyLine.substr(std::string("the file cannot be used: ").size())},
        {"a quote without its end", "[ports]\nCOM2=\"/dev/null\n", "", false,
         "line 2: a double quote without its end", false, "line 2: a double quote without its end"},
        {"an entry before any group", "COM2=/dev/null\n", "", false,
         "line 1: 'COM2=/dev/null' stands before the [ports] group", false,
         "line 1: 'COM2=/dev/null' stands before the [ports] group"},
        {"an unknown key", "[ports]\nCOM-2=/dev/null\n", "", false,
         "the file cannot be used: line 2: unknown key 'COM-2' in [ports] (expected COM1 to COM4)",
         true, "line 2: unknown key 'COM-2' in [ports] (expected COM1 to COM4)"},
        {"a broken group line", "[ports\nCOM2=/dev/null\n", "", false,
         "the file cannot be used: line 1: '[ports' is not an entry (expected [ports] and "
         "COM<N>=DEVICE lines)",
         true, "line 1: '[ports' is not an entry (expected [ports] and COM<N>=DEVICE lines)"},
        // Windows takes a key's first line, Qt its last: neither may win in silence.
        {"a port set twice otherwise", "[ports]\nCOM2=/dev/null\nCOM2=/dev/zero\n", "", false,
         "line 3: COM2 is set again, otherwise than in line 2", false,
         "line 3: COM2 is set again, otherwise than in line 2"},
        {"another group's broken line is told, no port spoilt",
         "[ports]\nCOM2=/dev/null\n[window]\nsize 3\nCOM1=/dev/zero\n", "/dev/null", false, "",
         false, "line 4: 'size 3' is not an entry (expected [ports] and COM<N>=DEVICE lines)"},
        {"several faults, the first told", "[ports]\nCOM1 x\nCOM2 y\nCOM3 z\n", "", false,
         "line 3: 'COM2 y' is not an entry (expected COM2=DEVICE)", false,
         "line 2: 'COM1 x' is not an entry (expected COM1=DEVICE) (and 2 more)"},
    };
    Write(SystemFile(), "[ports]\nCOM1=" + pty + "\nCOM2=" + pty + "\n");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Write(UserFile(), row.user);
        const PortAssignment port = AssignedPort(2);
        EXPECT_EQ(port.source, PortSource::UserFile);
        EXPECT_EQ(port.device, row.device);
        EXPECT_EQ(port.echo, row.echo);
        EXPECT_EQ(port.problem, row.problem);
        EXPECT_EQ(UserAssignmentFile().problem, row.fileProblem);
        if (row.device.empty()) {
            EXPECT_EQ(OpenThroughPort(2), kNoSuchPortMessage);
        }
        // A port that the file does not name: only a fault of the whole file spoils it.
        const PortAssignment other = AssignedPort(4);
        if (row.everyPort) {
            EXPECT_EQ(other.device, "");
            EXPECT_EQ(other.problem, row.problem);
        } else {
            EXPECT_NE(other.device, "") << other.problem;
        }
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
                  ": line 2: 'COM2 /dev/ttyACM0' is not an entry (expected COM2=DEVICE); correct "
                  "or remove it first");
    std::ifstream file(UserFile());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), broken);

    // A fault in the port's own entry is put right by assigning it anew.
    Write(UserFile(), "[ports]\nCOM2=/dev/null,ehco\nCOM1=/dev/null\n");
    EXPECT_EQ(WriteUserAssignment(2, "/dev/zero"), "");
    EXPECT_EQ(AssignedPort(2).device, "/dev/zero");

    // Removing from no file makes none.
    fs::remove(UserFile());
    EXPECT_EQ(WriteUserAssignment(2, ""), "");
    EXPECT_FALSE(fs::exists(UserFile()));
    // Writing makes the folder too.
    fs::remove_all(UserDir());
    EXPECT_EQ(WriteUserAssignment(2, "/dev/null"), "");
    EXPECT_EQ(AssignedPortDevice(2), "/dev/null");
}

// Changes follow each other under a lock on the file's folder (the file itself is replaced):
// one that finds it held waits, up to its bound, and then changes nothing.
TEST_F(PortAssignmentTest, AChangeWaitsForTheLockAndGivesUpAtItsBound) {
    const std::string before = "[ports]\nCOM1=/dev/null\n";
    Write(UserFile(), before);
    const int folder = ::open(UserDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    EXPECT_EQ(WriteUserAssignment(2, "/dev/zero", false, false, std::chrono::milliseconds(50)),
              "cannot change " + UserFile() +
                  ": another change holds its lock (waited 50 ms); try again");
    std::ifstream held(UserFile(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(held), {}), before);
    ::close(folder);
    EXPECT_EQ(WriteUserAssignment(2, "/dev/zero", false, false, std::chrono::milliseconds(50)), "");
    EXPECT_EQ(AssignedPortDevice(2), "/dev/zero");
}

// The words are written after the device as Qt's list form has it, and read back so; a new
// assignment says what it is told, its words too.
TEST_F(PortAssignmentTest, WritingTheWords) {
    const struct {
        const char* name;
        int number;
        const char* device;
        bool echo;
        bool rs485;
        const char* after;
    } cases[] = {
        {"a device that echoes", 3, "/dev/null", true, false, "[ports]\nCOM3=/dev/null,echo\n"},
        {"the same without echo", 3, "/dev/null", false, false, "[ports]\nCOM3=/dev/null\n"},
        {"a quoted path", 3, "/dev/a,b", true, false, "[ports]\nCOM3=\"/dev/a,b\",echo\n"},
        {"a link", 3, "modbus-tcp://[::1]:502", true, false,
         "[ports]\nCOM3=modbus-tcp://[::1]:502,echo\n"},
        {"a UART in the RS-485 mode", 3, "/dev/null", false, true,
         "[ports]\nCOM3=/dev/null,rs485\n"},
        {"both words", 3, "/dev/a,b", true, true, "[ports]\nCOM3=\"/dev/a,b\",echo,rs485\n"},
        {"the rs485 word dropped", 3, "/dev/null", true, false, "[ports]\nCOM3=/dev/null,echo\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WriteUserAssignment(row.number, row.device, row.echo, row.rs485), "");
        std::ifstream file(UserFile(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), row.after);
        EXPECT_EQ(AssignedPortDevice(row.number), row.device);
        EXPECT_EQ(AssignedPortEchoes(row.number), row.echo);
        EXPECT_EQ(AssignedPort(row.number).rs485, row.rs485);
    }
}

// The user's file is edited as text: only COM<n>'s line in [ports] changes, whatever else
// the user wrote stays as it was, line ends included.
TEST_F(PortAssignmentTest, WritingChangesOnlyTheAssignmentsLine) {
    const struct {
        const char* name;
        std::string before;
        int number;
        const char* device;  // "": removed
        std::string after;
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
        {"one line left of several for the port", "[ports]\nCOM1=/dev/a\nCOM1 = /dev/a\n", 1,
         "/dev/zero", "[ports]\nCOM1=/dev/zero\n"},
        {"CR line ends kept", "[ports]\rCOM1=/dev/null\r", 2, "/dev/zero",
         "[ports]\rCOM1=/dev/null\rCOM2=/dev/zero\r"},
        {"the byte order mark kept", "\xEF\xBB\xBF[Ports]\ncom1=/dev/null\n", 1, "/dev/zero",
         "\xEF\xBB\xBF[Ports]\nCOM1=/dev/zero\n"},
        {"UTF-16 kept", Utf16("[ports]\n", true), 2, "/dev/null",
         Utf16("[ports]\nCOM2=/dev/null\n", true)},
        // Read as written: a backslash needs no quotes.
        {"a backslash written as it is", "", 1, "/dev/a\\b", "[ports]\nCOM1=/dev/a\\b\n"},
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
        if (!row.before.empty()) Write(UserFile(), row.before);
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
