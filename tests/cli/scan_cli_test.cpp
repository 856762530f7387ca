// `vr52 scan` as a user runs it, against one simulated line with several meters on it: which
// addresses it finds, what it prints of each, how it ends.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "port/lock_file.h"
#include "reader/read_timing.h"
#include "reader/tick_timer.h"
#include "support/child_process.h"
#include "support/sim_process.h"

namespace vr52::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The addresses in the order `vr52 scan` listed them ("address 5 (0x05):" lines).
std::vector<int> ListedAddresses(const std::string& out) {
    static const std::regex kHeading(R"(^address (\d+) \(0x[0-9A-F]{2}\):$)");
    std::vector<int> addresses;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        std::smatch match;
        if (std::regex_match(line, match, kHeading)) addresses.push_back(std::stoi(match[1]));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return addresses;
}

Finished Scan(const test::SimProcess& sim, std::vector<std::string> options) {
    std::vector<std::string> arguments = {VR52_EXECUTABLE, "scan", "--device", sim.DevicePath()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunToEnd(arguments, {"LC_ALL=C"});
}

TEST(ScanCliTest, FindsExactlyTheMetersThatAnswerRightly) {
    const struct {
        const char* name;
        std::vector<std::string> simOptions;
        std::vector<int> found;
        int status;
    } cases[] = {
        {"three meters", {"--address", "2,5,9"}, {2, 5, 9}, 0},
        {"a silent one and one with a bad CRC are none",
         {"--address", "2,5,9", "--for", "5", "--silent", "--for", "9", "--bad-crc"},
         {2},
         0},
        // The acceptance lets a reply from another address through when the function fits.
        {"an answer from another address still counts",
         {"--address", "3", "--for", "3", "--reply-address", "7"},
         {3},
         0},
        {"nobody", {"--address", "4", "--silent"}, {}, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const test::SimProcess sim(row.simOptions);

        const Finished run = Scan(sim, {"--from", "1", "--to", "10", "--timeout", "500"});

        EXPECT_EQ(run.status, row.status) << run.err;
        EXPECT_EQ(ListedAddresses(run.out), row.found) << run.out;
        // Standard error is no terminal here: no progress on it, only the end's message.
        EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
        if (row.found.empty()) {
            EXPECT_NE(run.err.find("no address from 1 to 10 answered"), std::string::npos)
                << run.err;
        }
    }
}

TEST(ScanCliTest, EachMeterWithItsOwnValues) {
    const test::SimProcess sim({"--address", "1,6", "--for", "6", "--volume", "600"});

    const Finished human = Scan(sim, {"--to", "6"});
    ASSERT_EQ(human.status, 0) << human.err;
    const std::string six = human.out.substr(human.out.find("address 6 (0x06):"));
    EXPECT_NE(six.find("  Объем: 600\n"), std::string::npos) << human.out;
    EXPECT_NE(human.out.find("  Объем: 123456\n"), std::string::npos) << human.out;

    const Finished json = Scan(sim, {"--from", "6", "--to", "6", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out,
              "{\"address\":6,\"accepted\":true,\"time\":\"4660:59\",\"volume\":\"600\","
              "\"flowRate\":\"0.100\",\"temperature\":\"-20.25\",\"pressure\":\"1.500\","
              "\"frequency\":\"50.000\",\"values\":{\"timeMajor\":4660,\"timeMinor\":59,"
              "\"volume\":600,\"flowRate\":0.09999847412109375,\"temperature\":-20.25,"
              "\"pressure\":1.5,\"frequency\":50}}\n");
}

// A stop signal ends the scan at once, whatever the timeout: the address under way is left
// unanswered, what was found is printed, no further address is asked, the port is closed and
// its lock file gone, and the exit status says which signal. With the largest timeout, a scan
// that waited for the address under way would run into the test's bound.
TEST(ScanCliTest, AStopSignalEndsTheScanAtOnce) {
    for (const auto& [name, signal] :
         {std::pair{"INT", SIGINT}, std::pair{"TERM", SIGTERM}, std::pair{"HUP", SIGHUP}}) {
        SCOPED_TRACE(name);
        const test::SimProcess sim({"--address", "1"});
        const std::string lockFile = SerialLockFilePath(fs::canonical(sim.DevicePath()).string());
        ChildProcess scan(
            {VR52_EXECUTABLE, "scan", "--device", sim.DevicePath(), "--timeout", "600000"},
            ChildOptions().With({"LC_ALL=C"}));
        // Address 2 is silent: its wait is under way.
        ASSERT_TRUE(sim.WaitForLog("request 02 03 01 04")) << sim.Log();
        const std::size_t signalledAt = sim.LogSize();
        ::kill(scan.Pid(), signal);

        EXPECT_EQ(scan.Wait(), 128 + signal) << scan.ErrorText();
        EXPECT_EQ(ListedAddresses(scan.OutputText()), std::vector<int>{1});
        EXPECT_EQ(sim.Log().find("request 03 03 01 04", signalledAt), std::string::npos)
            << sim.Log();
        EXPECT_FALSE(lockFile.empty() || fs::exists(lockFile)) << lockFile;
    }
}

// The usage promises a bound in milliseconds; it must be the pause the read really may take.
TEST(ScanCliTest, UsageNamesTheReadsLongestPause) {
    const Finished help = RunToEnd({VR52_EXECUTABLE, "scan", "--help"}, {"LC_ALL=C"});
    ASSERT_EQ(help.status, 0) << help.err;
    const std::string pause =
        "at least the " + std::to_string(LongestTickWait(kPauseTicks).count()) + " ms pause";
    EXPECT_NE(help.out.find(pause), std::string::npos) << help.out;
}

TEST(ScanCliTest, RefusesABackwardRangeAndAPortItCannotOpen) {
    const Finished backward =
        RunToEnd({VR52_EXECUTABLE, "scan", "--from", "9", "--to", "3"}, {"LC_ALL=C"});
    EXPECT_EQ(backward.status, 2);
    EXPECT_NE(backward.err.find("--from 9 is after --to 3"), std::string::npos) << backward.err;

    const Finished missing =
        RunToEnd({VR52_EXECUTABLE, "scan", "--device", "/dev/vr52-no-such-port"}, {"LC_ALL=C"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("ie_BadId"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace vr52::test
