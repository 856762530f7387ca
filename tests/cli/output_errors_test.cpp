// Output that cannot be written: a full disk (/dev/full), a closed standard output, lost
// messages. Every command says so once on standard error and exits with 5.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell_run.h"
#include "sim_process.h"
#include "support/frame_text.h"
#include "support/worked_example.h"

namespace vr52::cli_test {
namespace {

const std::string kExample = testing::FrameText(testing::kWorkedReply);
constexpr char kFull[] = "write error: No space left on device\n";
constexpr char kClosed[] = "write error: Bad file descriptor\n";

struct OutputErrorCase {
    const char* name;
    std::string script;
    std::string err;  // exact standard error
};

TEST(OutputErrors, EveryCommandReportsAFailedWriteAndExitsWithFive) {
    const std::string example = std::string("'") + kExample + "'";
    const std::vector<OutputErrorCase> cases = {
        {"decode arguments to a full disk", "\"$VR52\" decode " + example + " >/dev/full",
         std::string("vr52: decode: ") + kFull},
        {"decode lines as JSON to a full disk",
         "printf '%s\\n' " + example + " | \"$VR52\" decode --json >/dev/full",
         std::string("vr52: decode: ") + kFull},
        {"decode to a closed output", "\"$VR52\" decode " + example + " >&-",
         std::string("vr52: decode: ") + kClosed},
        {"decode usage to a full disk", "\"$VR52\" decode --help >/dev/full",
         std::string("vr52: decode: ") + kFull},
        {"read usage to a full disk", "\"$VR52\" read --help >/dev/full",
         std::string("vr52: read: ") + kFull},
        {"tool usage to a full disk", "\"$VR52\" --help >/dev/full", std::string("vr52: ") + kFull},
        // Nowhere is left to say it, but the status still tells.
        {"decode messages to a full disk", "\"$VR52\" decode 'not hex' 2>/dev/full", ""},
        // Without the check this never ends: the input does not, and every write fails.
        {"endless input stops at the first failed write",
         "yes " + example + " 2>/dev/null | \"$VR52\" decode >/dev/full",
         std::string("vr52: decode: ") + kFull},
    };
    for (const OutputErrorCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ShellResult result = RunShell(testCase.script);
        EXPECT_EQ(result.status, 5);
        EXPECT_EQ(result.err, testCase.err);
    }
}

TEST(OutputErrors, ReadReportsAFailedWriteAfterTheRead) {
    struct ReadCase {
        const char* name;
        std::vector<std::string> simOptions;
        std::string arguments;
        std::string err;
    };
    const std::vector<ReadCase> cases = {
        {"six values to a full disk", {}, ">/dev/full", std::string("vr52: read: ") + kFull},
        {"JSON to a full disk", {}, "--json >/dev/full", std::string("vr52: read: ") + kFull},
        {"six values to a closed output", {}, ">&-", std::string("vr52: read: ") + kClosed},
        // The write error outranks the read's own status (1): the output is what is missing.
        {"a rejected reply as JSON to a full disk",
         {"--bad-crc"},
         "--json >/dev/full",
         std::string("vr52: read: reply rejected: Упс. Не то что-то считалось\n") +
             "vr52: read: " + kFull},
    };
    for (const ReadCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test::SimProcess sim(testCase.simOptions);
        const ShellResult result = RunShell("\"$VR52\" read --device '" + sim.DevicePath() +
                                            "' --address 1 " + testCase.arguments);
        EXPECT_EQ(result.status, 5);
        EXPECT_EQ(result.err, testCase.err);
    }
}

}  // namespace
}  // namespace vr52::cli_test
