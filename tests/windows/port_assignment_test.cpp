// Where COM-1 to COM-4 lead on Windows: the user's %APPDATA%\vr52\ports.ini over the system's
// %PROGRAMDATA%\vr52\ports.ini over COM<n>, with both variables pointed at a temporary folder;
// COM names as devices, the forms Windows' editors save, and the user's file written in place of
// the old one, under its lock.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "port/port_assignment.h"
#include "port/system_com_ports.h"
#include "support/scoped_environment.h"

namespace vr52::test {
namespace {

namespace fs = std::filesystem;

class WindowsPortAssignmentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("vr52-assignment-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "system" / "vr52");
        appData_.emplace("APPDATA", (root_ / "user").string());
        programData_.emplace("PROGRAMDATA", (root_ / "system").string());
    }
    void TearDown() override {
        std::error_code error;
        fs::remove_all(root_, error);
    }

    fs::path UserDir() const { return root_ / "user" / "vr52"; }
    // Joined with '\' as Windows writes paths, not as the test builds them.
    std::string UserFile() const { return (root_ / "user").string() + "\\vr52\\ports.ini"; }
    std::string SystemFile() const { return (root_ / "system").string() + "\\vr52\\ports.ini"; }

    static void Write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string Text(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    void ClearFiles() const {
        std::error_code error;
        fs::remove_all(UserFile(), error);
        fs::remove_all(SystemFile(), error);
    }

    fs::path root_;

  private:
    std::optional<ScopedEnvironment> appData_;
    std::optional<ScopedEnvironment> programData_;
};

TEST_F(WindowsPortAssignmentTest, TheUserFileOverTheSystemFileOverTheComName) {
    const struct {
        const char* name;
        const char* user;    // nullptr: no file
        const char* system;  // nullptr: no file
        int number;
        const char* device;
        PortSource source;
    } cases[] = {
        {"nothing anywhere", nullptr, nullptr, 2, "COM2", PortSource::Default},
        {"system file", nullptr, "[ports]\r\nCOM2=COM7\r\n", 2, "COM7", PortSource::SystemFile},
        {"user file over system file", "[ports]\r\nCOM2=COM8\r\n", "[ports]\r\nCOM2=COM7\r\n", 2,
         "COM8", PortSource::UserFile},
        {"user's COM-2 leaves COM-1 to the system file", "[ports]\nCOM2=COM8\n",
         "[ports]\nCOM1=COM7\n", 1, "COM7", PortSource::SystemFile},
        {"empty entry counts as none", "[ports]\r\nCOM3=\r\n", "[ports]\r\nCOM3=COM7\r\n", 3,
         "COM7", PortSource::SystemFile},
        {"device namespace, escaped as written", "[ports]\r\nCOM4=\"\\\\\\\\.\\\\COM9\"\r\n",
         nullptr, 4, "\\\\.\\COM9", PortSource::UserFile},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ClearFiles();
        if (row.user != nullptr) Write(UserFile(), row.user);
        if (row.system != nullptr) Write(SystemFile(), row.system);
        const PortAssignment assignment = AssignedPort(row.number);
        EXPECT_EQ(assignment.device, row.device);
        EXPECT_EQ(assignment.source, row.source);
        const std::string file = row.source == PortSource::UserFile     ? UserFile()
                                 : row.source == PortSource::SystemFile ? SystemFile()
                                                                        : "";
        EXPECT_EQ(assignment.file, file);
    }
    ClearFiles();
    EXPECT_EQ(UserAssignmentFile().path, UserFile());
    EXPECT_FALSE(UserAssignmentFile().exists);
}

// COM<n> and \\.\COM<n> name a device in full, as the window opens them; a port the system
// does not have is "no such device", a bare name is no device at all.
TEST_F(WindowsPortAssignmentTest, ComNamesAreDevicesAndMissingOnesAreSaidToBe) {
    struct Row {
        std::string name;
        std::string device;  // as the file holds it
        std::string problem;
    };
    // The file itself, by its full path, its backslashes escaped as the file writes them.
    std::string here;
    for (const char c : UserFile()) here += c == '\\' ? std::string("\\\\") : std::string(1, c);
    std::vector<Row> cases = {
        {"a COM port the system lacks", "COM251", "no such device"},
        {"lower case", "com252", "no such device"},
        {"in the device namespace", "\"\\\\\\\\.\\\\COM253\"", "no such device"},
        {"a bare name", "ttyACM0", "'ttyACM0' is not an absolute path"},
        {"COM without a number", "COM", "'COM' is not an absolute path"},
        {"a relative path", "ports/COM1", "'ports/COM1' is not an absolute path"},
        {"a full path to what is there", "\"" + here + "\"", ""},
        // A link's form alone is checked: no name is looked up, nothing is connected to.
        {"a network link", "tcp://10.0.0.5:4001", ""},
        {"a malformed link", "modbus-tcp://gw",
         "no port after the host (HOST:PORT); a link is tcp://HOST:PORT or "
         "modbus-tcp://HOST:PORT"},
        {"an unknown word after the device", "COM251,twowire",
         "line 2: unknown word 'twowire' after the device (expected echo or rs485)"},
    };
    const std::vector<SystemComPort> ports = SystemComPorts();
    if (!ports.empty()) {
        cases.push_back({"a COM port the system has", ports.front().name, ""});
    } else {
        std::cout << "not checked: a COM port the system has (it has none)\n";
    }
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Write(UserFile(), "[ports]\r\nCOM1=" + row.device + "\r\n");
        const PortAssignment assignment = AssignedPort(1);
        EXPECT_EQ(assignment.source, PortSource::UserFile);
        EXPECT_EQ(assignment.problem, row.problem);
        if (row.problem.find("absolute") != std::string::npos ||
            row.problem.find("word") != std::string::npos) {
            EXPECT_TRUE(IsUnusableDevice(assignment.device)) << assignment.device;
        } else {
            EXPECT_FALSE(IsUnusableDevice(assignment.device)) << assignment.device;
        }
    }
}

std::string Utf16(std::string_view ascii, bool littleEndian) {
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char c : ascii) {
        bytes += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return bytes;
}

// What Windows' editors save and its INI reader takes: UTF-16 with its mark (Notepad's
// "Unicode"), UTF-8 with its mark, any case of group and key, and paths with backslashes as
// they are written. The system file names COM7 for COM-1 and COM-2, so that a fall-back shows.
TEST_F(WindowsPortAssignmentTest, WhatWindowsEditorsWriteReadsAsWritten) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string user;
        std::string device;  // AssignedPort(2).device: "" for none
        std::string problem;
    } cases[] = {
        {"UTF-16LE with its mark", Utf16("[ports]\r\nCOM2=COM251\r\n", true), "COM251",
         "no such device"},
        {"UTF-16BE with its mark", Utf16("[ports]\r\nCOM2=COM251\r\n", false), "COM251",
         "no such device"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[ports]\r\nCOM2=COM251\r\n", "COM251",
         "no such device"},
        {"[Ports] and com2=", "[Ports]\r\ncom2=COM251\r\n", "COM251", "no such device"},
        {"a path with backslashes", "[PORTS]\r\nCOM2=C:\\dev\\nothing\r\n", "C:\\dev\\nothing",
         "no such device"},
        {"the device namespace as written", "[ports]\r\nCOM2=\\\\.\\COM254\r\n", "\\\\.\\COM254",
         "no such device"},
        {"CR line ends", "[ports]\rCOM2=COM251\r", "COM251", "no such device"},
        {"a NUL in the path",
         "[ports]\r\nCOM2=COM2\0"
         "51\r\n"s,
         "", "line 2: a NUL byte"},
        {"UTF-16 without its mark", Utf16("[ports]\r\nCOM2=COM251\r\n", true).substr(2), "",
         "the file cannot be read: it looks like UTF-16 without a byte order mark; save it as "
         "UTF-8 or as UTF-16 with one"},
    };
    Write(SystemFile(), "[ports]\r\nCOM1=COM7\r\nCOM2=COM7\r\n");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Write(UserFile(), row.user);
        const PortAssignment assignment = AssignedPort(2);
        EXPECT_EQ(assignment.source, PortSource::UserFile);
        EXPECT_EQ(assignment.device, row.device);
        EXPECT_EQ(assignment.problem, row.problem);
    }
}

// Changes from several threads at once, each with its own handle on the lock file, as
// several programs would: none is lost.
TEST_F(WindowsPortAssignmentTest, ChangesAtTheSameTimeAreAllKept) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ClearFiles();
        std::vector<std::string> results(4);
        std::vector<std::thread> changes;
        for (int number = 1; number <= 4; ++number) {
            changes.emplace_back([&results, number] {
                results[static_cast<std::size_t>(number - 1)] =
                    WriteUserAssignment(number, "COM" + std::to_string(240 + number));
            });
        }
        for (std::thread& change : changes) change.join();
        EXPECT_EQ(results, std::vector<std::string>(4));
        for (int number = 1; number <= 4; ++number) {
            EXPECT_EQ(AssignedPort(number).device, "COM" + std::to_string(240 + number));
        }
    }
    // A change that finds the lock held waits up to its bound, then changes nothing.
    const HANDLE held = CreateFileW((fs::path(UserFile()).wstring() + L".lock").c_str(),
                                    GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    ASSERT_TRUE(LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
    const std::string before = Text(UserFile());
    EXPECT_EQ(WriteUserAssignment(1, "COM250", false, false, std::chrono::milliseconds(50)),
              "cannot change " + UserFile() +
                  ": another change holds its lock (waited 50 ms); try again");
    EXPECT_EQ(Text(UserFile()), before);
    CloseHandle(held);
}

TEST_F(WindowsPortAssignmentTest, WritingMakesTheFolderAndReplacesTheFileWhole) {
    ASSERT_FALSE(fs::exists(root_ / "user"));
    EXPECT_EQ(WriteUserAssignment(3, "COM7"), "");
    EXPECT_EQ(Text(UserFile()), "[ports]\r\nCOM3=COM7\r\n");
    EXPECT_EQ(AssignedPort(3).device, "COM7");
    EXPECT_EQ(AssignedPort(3).source, PortSource::UserFile);

    // Replaced, what the user wrote kept, and a device-namespace name read back as written.
    Write(UserFile(), "; mine\r\n[ports]\r\nCOM3=COM7\r\n\r\n[window]\r\nCOM3=COM1\r\n");
    EXPECT_EQ(WriteUserAssignment(3, "COM9"), "");
    EXPECT_EQ(WriteUserAssignment(2, "\\\\.\\COM12"), "");
    // As written, as Windows' own INI reader takes it: no quotes, no escapes.
    EXPECT_EQ(Text(UserFile()),
              "; mine\r\n[ports]\r\nCOM3=COM9\r\nCOM2=\\\\.\\COM12\r\n\r\n[window]\r\n"
              "COM3=COM1\r\n");
    EXPECT_EQ(AssignedPort(3).device, "COM9");
    EXPECT_EQ(AssignedPort(2).device, "\\\\.\\COM12");

    EXPECT_EQ(WriteUserAssignment(3, ""), "");
    EXPECT_EQ(AssignedPort(3).source, PortSource::Default);
    // The echo word after the device, as Qt's list form has it.
    EXPECT_EQ(WriteUserAssignment(4, "COM7", true), "");
    EXPECT_NE(Text(UserFile()).find("COM4=COM7,echo\r\n"), std::string::npos) << Text(UserFile());
    EXPECT_EQ(AssignedPort(4).device, "COM7");
    EXPECT_TRUE(AssignedPortEchoes(4));
    // Nothing but the file and its lock file is left in its folder: no temporary file stays
    // behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(UserDir())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ports.ini", "ports.ini.lock"}));
}

TEST_F(WindowsPortAssignmentTest, AFolderInTheFilesPlaceIsUnreadableAndLeftAlone) {
    fs::create_directories(UserFile());
    EXPECT_EQ(UserAssignmentFile().problem, "cannot be read: it is a folder, not a file");
    EXPECT_EQ(AssignedPort(2).problem.rfind("the file cannot be read", 0), 0u)
        << AssignedPort(2).problem;
    EXPECT_EQ(WriteUserAssignment(2, "COM7").rfind("cannot change " + UserFile(), 0), 0u);
    EXPECT_TRUE(fs::is_directory(UserFile()));
}

}  // namespace
}  // namespace vr52::test
