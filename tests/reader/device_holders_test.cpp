// What /proc tells of a process that holds a port, read from its bytes: the program's name
// the message shows, and the pseudo-terminal a master descriptor is of. The processes
// themselves are looked at end to end in port_exclusive_test.cpp.

#include "port/device_holders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace vr52::test {
namespace {

using namespace std::string_view_literals;

TEST(ProgramNameTest, TheKeptNameUnlessItWasCut) {
    const struct {
        const char* name;
        std::string_view comm, exe, cmdline;
        std::string program;
    } cases[] = {
        {"a whole name", "minicom\n", "/usr/bin/other", "other\0"sv, "minicom"},
        {"cut, the file's name", "vr52-line-progr\n", "/opt/vr52-line-program",
         "/usr/lib/vr52-line-program\0"sv, "vr52-line-program"},
        {"cut, a deleted file", "vr52-line-progr\n", "/opt/vr52-line-program (deleted)", "",
         "vr52-line-program"},
        {"cut, the file not told: the first argument", "vr52-line-progr\n", "",
         "/usr/lib/vr52-line-program\0--port\0"sv, "vr52-line-program"},
        {"cut, an argument without its end is none", "vr52-line-progr\n", "",
         "/usr/lib/vr52-line-program", "vr52-line-progr"},
        {"cut, neither begins as the name", "vr52-line-progr\n", "/bin/sh", "sh\0"sv,
         "vr52-line-progr"},
        {"no name told", "", "/usr/bin/screen", "", "screen"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ProgramName(row.comm, row.exe, row.cmdline), row.program);
    }
}

TEST(TtyIndexOfFdInfoTest, TheIndexOnItsOwnLineAndInRange) {
    const struct {
        const char* name;
        std::string_view info;
        std::optional<unsigned> index;
    } cases[] = {
        {"as Linux writes it", "pos:\t0\nflags:\t02\nmnt_id:\t24\nino:\t5\ntty-index:\t3\n", 3},
        {"first, blanks and zeros", "tty-index:  007", 7},
        {"the largest index", "tty-index:\t4294967295\n", 4294967295u},
        // Cut to 32 bits it would be 0, the first pseudo-terminal's: a holder of /dev/pts/0
        // would be taken for that line's other end.
        {"beyond an index", "tty-index:\t4294967296\n", std::nullopt},
        {"far beyond an index", "tty-index:\t99999999999999\n", std::nullopt},
        {"the key inside a line", "xtty-index:\t3\n", std::nullopt},
        {"negative", "tty-index:\t-1\n", std::nullopt},
        {"a signed zero", "tty-index:\t-0\n", std::nullopt},
        {"not a number", "tty-index:\t3x\n", std::nullopt},
        {"no index", "pos:\t0\nflags:\t02\n", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TtyIndexOfFdInfo(row.info), row.index);
    }
}

}  // namespace
}  // namespace vr52::test
