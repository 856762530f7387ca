// The Windows side of what `vr52 poll` does beside reading: the textfile replaced in one step
// while others read it, the log's failed write cut back, the console checks, and the wait
// between reads that a stop ends at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "poll_wait.h"
#include "port/stop_signals.h"
#include "record_files.h"
#include "record_files_system.h"
#include "standard_streams.h"

namespace vr52::test {
namespace {

namespace fs = std::filesystem;

class PollFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("vr52-poll-" + std::to_string(GetCurrentProcessId()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path folder_;
};

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Reads what `handle` holds from its start.
std::string ReadHandle(HANDLE handle) {
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    std::string text(64, '\0');
    DWORD got = 0;
    if (!ReadFile(handle, text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) return {};
    text.resize(got);
    return text;
}

TEST_F(PollFilesTest, ReplacedWholeWithNothingLeftBeside) {
    const std::string prom = Path("vr52.prom");
    EXPECT_EQ(ReplaceFileAtomically(prom, "first\n"), "");
    EXPECT_EQ(Contents(prom), "first\n");
    // Bytes as they are: no "\r" before the "\n".
    EXPECT_EQ(ReplaceFileAtomically(prom, "second\nlonger\n"), "");
    EXPECT_EQ(Contents(prom), "second\nlonger\n");
    EXPECT_EQ(Names(), std::set<std::string>{"vr52.prom"});
}

// A collector that opened the file sharing its deletion: where the system lets the name go
// (Windows 10's newer file systems) the reader keeps the old file and the name leads to the
// new one; where it does not (Wine) the replacement fails as for any reader. Either way the
// reader sees the old text whole and nothing is left beside the file.
TEST_F(PollFilesTest, AReaderThatSharesDeletionSeesTheOldFileWhole) {
    const std::string prom = Path("vr52.prom");
    WriteFile(prom, "old\n");
    const HANDLE reader = CreateFileA(prom.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const std::string failure = ReplaceFileAtomically(prom, "new\n");
    EXPECT_EQ(ReadHandle(reader), "old\n");
    CloseHandle(reader);
    if (failure.empty()) {
        EXPECT_EQ(Contents(prom), "new\n");
    } else {
        EXPECT_TRUE(failure.starts_with(prom + ": ")) << failure;
        EXPECT_EQ(Contents(prom), "old\n");
        // Once the reader is gone the next replacement goes through.
        EXPECT_EQ(ReplaceFileAtomically(prom, "new\n"), "");
        EXPECT_EQ(Contents(prom), "new\n");
    }
    EXPECT_EQ(Names(), std::set<std::string>{"vr52.prom"});
}

// A reader that does not share deletion holds the name for as long as it keeps the file open:
// the replacement gives up after its short wait, with the system's reason, and takes its new
// file away again.
TEST_F(PollFilesTest, AReaderThatHoldsTheNameFailsTheReplacementCleanly) {
    const std::string prom = Path("vr52.prom");
    WriteFile(prom, "old\n");
    const HANDLE reader = CreateFileA(prom.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const std::string failure = ReplaceFileAtomically(prom, "new\n");
    CloseHandle(reader);
    EXPECT_TRUE(failure.starts_with(prom + ": ")) << failure;
    EXPECT_GT(failure.size(), prom.size() + 2) << "the system's reason is missing";
    EXPECT_EQ(Contents(prom), "old\n");
    EXPECT_EQ(Names(), std::set<std::string>{"vr52.prom"});
}

TEST_F(PollFilesTest, AFolderInTheTargetsPlaceIsRefused) {
    const std::string folder = Path("vr52.prom");
    fs::create_directory(folder);
    const std::string notRegular =
        folder +
        ": not a regular file; the textfile is replaced whole, which would put a file in its place";
    EXPECT_EQ(ReplaceableTargetProblem(folder), notRegular);
    EXPECT_EQ(ReplaceFileAtomically(folder, "new\n"), notRegular);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(Names(), std::set<std::string>{"vr52.prom"});
    EXPECT_EQ(ReplaceableTargetProblem(Path("absent.prom")), "");
}

// The link itself would be replaced, not the file it leads to.
TEST_F(PollFilesTest, ASymbolicLinkInTheTargetsPlaceIsRefused) {
    const std::string file = Path("real.prom");
    const std::string link = Path("link.prom");
    WriteFile(file, "real\n");
    EXPECT_EQ(ReplaceableTargetProblem(file), "");
    // Wine answers success and makes nothing.
    if (!CreateSymbolicLinkA(link.c_str(), file.c_str(), 0) ||
        GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "this system makes no symbolic links here";
    }
    EXPECT_EQ(ReplaceFileAtomically(link, "new\n"),
              link + ": a symbolic link; name the file it leads to");
    EXPECT_EQ(Contents(file), "real\n");
}

// What the log's writes rely on: where a regular file ends, a failed write cut back to it, and
// no end at all for a device.
TEST_F(PollFilesTest, TheEndOfARegularFileAndTheCutBack) {
    const std::string log = Path("poll.log");
    std::FILE* file = std::fopen(log.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(AppendRecord(file, "one\n"), 0);
    EXPECT_EQ(EndOfRegularFile(file), 4);
    std::size_t written = 0;
    EXPECT_EQ(WriteDescriptor(file, "two, cut short", written), 0);
    EXPECT_EQ(written, 14u);
    CutBack(file, 4);
    EXPECT_EQ(AppendRecord(file, "three\n"), 0);
    std::fclose(file);
    EXPECT_EQ(Contents(log), "one\nthree\n");

    std::FILE* device = std::fopen("NUL", "wb");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(EndOfRegularFile(device), std::nullopt);
    EXPECT_EQ(AppendRecord(device, "gone\n"), 0);
    std::fclose(device);
}

// A file of records that is there is appended to, its beginning checked, a cut-short last line
// ended; --replace empties it; another program's file is left as it was.
TEST_F(PollFilesTest, ARecordFileThatIsThereIsAppendedToOrReplaced) {
    const RecordFileStart csv{.text = "a,b\r\n", .isHeader = true, .lineEnd = "\r\n"};
    const struct {
        const char* name;
        const char* before;  // nullptr: no file
        ExistingRecords existing;
        bool opens;
        bool holdsRecords;
        bool endedCutLine;
        const char* after;  // once "1,2\r\n" is appended
    } cases[] = {
        {"a new file", nullptr, ExistingRecords::Append, true, false, false, "1,2\r\n"},
        {"an empty file", "", ExistingRecords::Append, true, false, false, "1,2\r\n"},
        {"records before", "a,b\r\n0,0\r\n", ExistingRecords::Append, true, true, false,
         "a,b\r\n0,0\r\n1,2\r\n"},
        {"a last line cut short", "a,b\r\n0,", ExistingRecords::Append, true, true, true,
         "a,b\r\n0,\r\n1,2\r\n"},
        {"another program's file", "x,y\r\n", ExistingRecords::Append, false, false, false,
         "x,y\r\n"},
        {"replaced", "x,y\r\n", ExistingRecords::Replace, true, false, false, "1,2\r\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string path = Path("records.csv");
        std::error_code ignored;
        fs::remove(path, ignored);
        if (row.before != nullptr) WriteFile(path, row.before);
        RecordFile records = OpenRecordFile(path, row.existing, csv);
        ASSERT_EQ(records.file != nullptr, row.opens) << records.problem.error;
        if (records.file == nullptr) {
            EXPECT_EQ(records.problem.refused.rfind(path + ": its first line is not the header", 0),
                      0u)
                << records.problem.refused;
        } else {
            EXPECT_EQ(records.holdsRecords, row.holdsRecords);
            EXPECT_EQ(records.endedCutLine, row.endedCutLine);
            EXPECT_EQ(AppendRecord(records.file, "1,2\r\n"), 0);
            std::fclose(records.file);
        }
        EXPECT_EQ(Contents(path), row.after);
    }
}

// A link at the file is refused: the records would go where it leads.
TEST_F(PollFilesTest, ASymbolicLinkAtARecordFileIsRefused) {
    const std::string file = Path("real.csv");
    const std::string link = Path("link.csv");
    WriteFile(file, "secret\n");
    if (!CreateSymbolicLinkA(link.c_str(), file.c_str(), 0) ||
        GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "this system makes no symbolic links here";
    }
    const RecordFile records = OpenRecordFile(link, ExistingRecords::Replace, {});
    EXPECT_EQ(records.file, nullptr);
    EXPECT_EQ(records.problem.refused, link + ": a symbolic link; name the file it leads to");
    EXPECT_EQ(Contents(file), "secret\n");
}

// A file and the null device are no console: the table then draws plain lines, and poll picks
// the format for elsewhere. (_isatty would call the null device a terminal.)
TEST_F(PollFilesTest, OutputThatIsNoConsoleTakesNoCursorMovement) {
    for (const std::string& name : {Path("out.txt"), std::string("NUL")}) {
        std::FILE* file = std::fopen(name.c_str(), "wb");
        ASSERT_NE(file, nullptr) << name;
        EXPECT_FALSE(IsTerminal(file)) << name;
        EXPECT_FALSE(EnableCursorMovement(file)) << name;
        std::fclose(file);
    }
}

// On a console (Wine gives a program on a terminal one; script(1) lends a terminal) the
// guard has it show UTF-8, and the table's cursor movement is turned on.
TEST(ConsoleTest, AConsoleShowsUtf8AndTakesCursorMovement) {
    if (!IsTerminal(stdout)) GTEST_SKIP() << "standard output is no console";
    GuardStandardStreams();
    EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
    EXPECT_TRUE(EnableCursorMovement(stdout));
    DWORD mode = 0;
    ASSERT_TRUE(GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode));
    EXPECT_NE(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
}

// Last: once set, the stop stays for the whole process.
TEST(PollWaitTest, SleepsToTheDeadlineAndEndsAtOnceOnAStop) {
    const auto shortly = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    EXPECT_TRUE(SleepUntilStop(shortly));
    EXPECT_GE(std::chrono::steady_clock::now(), shortly);

    InstallStopSignals();
    ASSERT_NE(StopSignalEvent(), nullptr);
    EXPECT_TRUE(SleepUntilStop(std::chrono::steady_clock::now() + std::chrono::milliseconds(30)));
    std::thread stopping([] {
        Sleep(100);
        SetEvent(static_cast<HANDLE>(StopSignalEvent()));
    });
    // Only the stop ends this wait before its minute is up.
    EXPECT_FALSE(SleepUntilStop(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
    stopping.join();
}

}  // namespace
}  // namespace vr52::test
