// Output that cannot be written: a full disk (/dev/full), a closed standard output, a reader
// that went away, lost messages. Every command, and the simulator's help, says so once on
// standard error and exits with 5.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell_run.h"
#include "support/frame_text.h"
#include "support/sim_process.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

const std::string kExample = test::FrameText(test::kWorkedReply);
constexpr char kFull[] = "write error: No space left on device\n";
constexpr char kClosed[] = "write error: Bad file descriptor\n";

// The simulator's path, quoted for the shell.
std::string Sim() {
    std::string quoted = "'";
    quoted += test::SimExecutable();
    quoted += '\'';
    return quoted;
}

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
        {"simulator usage to a full disk", Sim() + " --help >/dev/full",
         std::string("vr52-sim: ") + kFull},
        {"simulator version to a full disk", Sim() + " --version >/dev/full",
         std::string("vr52-sim: ") + kFull},
    };
    for (const OutputErrorCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ShellResult result = RunShell(testCase.script);
        EXPECT_EQ(result.status, 5);
        EXPECT_EQ(result.err, testCase.err);
    }
}

// A reader that has gone away (`vr52 poll | head -1`): a write error like any other, said once,
// status 5, never the end by SIGPIPE (141). The reader is gone before the command starts, so
// that its first write meets the closed pipe, however fast either side runs.
TEST(OutputErrors, AClosedPipeIsAWriteErrorForEveryCommand) {
    constexpr char kBrokenPipe[] = "write error: Broken pipe\n";
    const std::vector<OutputErrorCase> cases = {
        {"decode", "\"$VR52\" decode '" + kExample + "'",
         std::string("vr52: decode: ") + kBrokenPipe},
        {"read", "\"$VR52\" read --help", std::string("vr52: read: ") + kBrokenPipe},
        {"scan", "\"$VR52\" scan --help", std::string("vr52: scan: ") + kBrokenPipe},
        {"ports", "VR52_COM1=/dev/null \"$VR52\" ports",
         std::string("vr52: ports: ") + kBrokenPipe},
        {"poll", "\"$VR52\" poll --device /dev/vr52-no-such-port --address 1 --every 10ms",
         std::string("vr52: poll: ") + kBrokenPipe},
        {"vr52-sim", Sim() + " --help", std::string("vr52-sim: ") + kBrokenPipe},
    };
    for (const OutputErrorCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ShellResult result = RunShell(
            "folder=$(mktemp -d) && mkfifo \"$folder/gone\" || exit 99\n"
            // Left: waits until the right side has closed its end, then runs the command.
            "{ read gone <\"$folder/gone\"; " +
            testCase.script +
            "; echo $? >\"$folder/status\"; } |\n"
            "{ exec 0<&-; echo >\"$folder/gone\"; }\n"
            "status=$(cat \"$folder/status\"); rm -r \"$folder\"; exit \"$status\"");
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
}  // namespace vr52::test
