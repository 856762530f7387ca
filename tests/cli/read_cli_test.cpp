// `vr52 read` as a user runs it, against the device simulator: exit status, standard output
// and the messages on standard error. Texts are those of the meter's documentation.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "support/child_process.h"
#include "support/lock_files.h"
#include "support/sim_process.h"
#include "support/temporary_folder.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

const std::string kHumanTexts[] = {": 4660:59\n", ": 123456\n", ": 0.100\n",
                                   ": -20.25\n",  ": 1.500\n",  ": 50.000\n"};
const std::string kRequestHex = "01 03 01 04 00 0A 85 F0";
const std::string kReplyHex =
    "01 03 14 34 3B 00 12 E2 40 00 01 4C CC 00 7B 83 A2 40 00 00 7F 84 48 8B D4";

// `out` with the ISO time of a JSON object's "timestamp" as TIME, once its form is checked.
std::string WithTimeAsTIME(std::string out) {
    constexpr std::string_view kKey = R"({"timestamp":")";
    if (!out.starts_with(kKey)) return out;
    const std::size_t end = out.find('"', kKey.size());
    const std::string time = out.substr(kKey.size(), end - kKey.size());
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << time;
    return out.replace(kKey.size(), time.size(), "TIME");
}

struct CliCase {
    const char* name;
    std::optional<std::vector<std::string>> simOptions;  // nullopt: no simulator
    std::vector<std::string> arguments;                  // "DEVICE" stands for the simulator's line
    int status;
    std::string out;                  // exact standard output, or "*" for the six human lines
    std::vector<std::string> errHas;  // parts of standard error
    bool sends = true;
};

TEST(ReadCliTest, ExitStatusAndOutputByOutcome) {
    // When, where and whom, then how it ended: "TIME" stands for the read's start (checked
    // apart), "DEVICE" for the simulator's line.
    const std::string readOf = R"({"timestamp":"TIME","port":"DEVICE","address":"1",)";
    const std::string jsonAll =
        readOf + R"("outcome":"values read","accepted":true,)" + test::kWorkedJsonFields + "}\n";
    const std::vector<CliCase> cases = {
        {"all six",
         std::vector<std::string>{},
         {"--device", "DEVICE", "--address", "1"},
         0,
         "*",
         {}},
        {"all six as JSON",
         std::vector<std::string>{},
         {"--device", "DEVICE", "--address", "1", "--json"},
         0,
         jsonAll,
         {}},
        {"numbered port from the environment",
         std::vector<std::string>{},
         {"--port", "3", "--address", "$01"},
         0,
         "*",
         {}},
        {"verbose",
         std::vector<std::string>{},
         {"--device", "DEVICE", "--address", "1", "--verbose"},
         0,
         "*",
         {"sent 8 bytes: " + kRequestHex, "received 25 bytes: " + kReplyHex, "open took",
          "send took", "pause took", "receive took", "close took"}},
        {"rejected reply",
         std::vector<std::string>{"--bad-crc"},
         {"--device", "DEVICE", "--address", "1"},
         1,
         "",
         {"vr52: read: ", "Упс. Не то что-то считалось"}},
        {"no reply",
         std::vector<std::string>{"--silent"},
         {"--device", "DEVICE", "--address", "1", "--json"},
         1,
         readOf + R"j("outcome":"no reply","error":"Прибор не ответил (получено байт: 0 из 25)"})j"
                  "\n",
         {"Прибор не ответил (получено байт: 0 из 25)"}},
        {"hang-up",
         std::vector<std::string>{"--hangup-after", "10"},
         {"--device", "DEVICE", "--address", "1"},
         1,
         "",
         {"hang-up"}},
        {"invalid temperature",
         std::vector<std::string>{"--snan", "temperature"},
         {"--device", "DEVICE", "--address", "1", "--json"},
         4,
         readOf + R"("outcome":"invalid value","accepted":true,"time":"4660:59",)"
                  R"("volume":"123456","flowRate":"0.100","values":{"timeMajor":4660,)"
                  R"("timeMinor":59,"volume":123456,"flowRate":0.09999847412109375,)"
                  R"("temperature":null,"pressure":null,"frequency":null},)"
                  R"("error":"Invalid floating point operation"})"
                  "\n",
         {"Invalid floating point operation"}},
        {"address no integer",
         std::vector<std::string>{},
         {"--device", "DEVICE", "--address", "1 "},
         2,
         "",
         {"'1 ' is not a valid integer value"},
         false},
        {"no address",
         std::vector<std::string>{},
         {"--device", "DEVICE"},
         2,
         "",
         {"--address"},
         false},
        {"port 5", std::nullopt, {"--port", "5", "--address", "1"}, 2, "", {"--port"}, false},
        {"port and device",
         std::nullopt,
         {"--port", "1", "--device", "/dev/null", "--address", "1"},
         2,
         "",
         {"exclude"},
         false},
        {"unknown option", std::nullopt, {"--baud", "9600"}, 2, "", {"--baud"}, false},
        {"missing device",
         std::nullopt,
         {"--device", "/dev/vr52-no-such-port", "--address", "1"},
         3,
         "",
         {"/dev/vr52-no-such-port", "ie_BadId - Specified comport doesn't exist"},
         false},
    };
    for (const CliCase& row : cases) {
        SCOPED_TRACE(row.name);
        std::optional<test::SimProcess> sim;
        std::string device = "/dev/vr52-no-such-port";
        if (row.simOptions) {
            sim.emplace(*row.simOptions);
            device = sim->DevicePath();
        }
        std::vector<std::string> arguments = {VR52_EXECUTABLE, "read"};
        for (const std::string& argument : row.arguments) {
            arguments.push_back(argument == "DEVICE" ? device : argument);
        }

        const Finished run = RunToEnd(arguments, {"LC_ALL=C", "VR52_COM3=" + device});

        EXPECT_EQ(run.status, row.status) << run.err;
        if (row.out == "*") {
            std::size_t at = 0;
            for (const std::string& text : kHumanTexts) {
                const std::size_t found = run.out.find(text, at);
                EXPECT_NE(found, std::string::npos) << text << " in\n" << run.out;
                if (found != std::string::npos) at = found + text.size();
            }
            EXPECT_EQ(at, run.out.size()) << run.out;
        } else {
            std::string expected = row.out;
            for (std::size_t at; (at = expected.find("DEVICE")) != std::string::npos;) {
                expected.replace(at, 6, device);
            }
            EXPECT_EQ(WithTimeAsTIME(run.out), expected);
        }
        for (const std::string& part : row.errHas) {
            EXPECT_NE(run.err.find(part), std::string::npos) << part << " in\n" << run.err;
        }
        if (row.status == 0 && row.errHas.empty()) {
            EXPECT_EQ(run.err, "");
        }
        if (sim) {
            // A request must come within the limit for hangs; one that must not come is looked
            // for briefly: a slow machine can only make that check pass.
            const bool sent = sim->WaitForLog("request " + kRequestHex, 0,
                                              row.sends ? milliseconds(test::kHangLimit) : 300ms);
            EXPECT_EQ(sent, row.sends) << sim->Log();
        }
    }
}

// How many requests the simulator logged: exactly `count`. Each that must come is waited for
// within the limit for hangs; one more is looked for briefly, which a slow machine can only
// make pass.
void ExpectRequests(const test::SimProcess& sim, int count) {
    std::size_t from = 0;
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(sim.WaitForLog("request " + kRequestHex, from)) << i << " of " << count << ":\n"
                                                                    << sim.Log();
        from = sim.Log().find("request " + kRequestHex, from) + 1;
    }
    EXPECT_FALSE(sim.WaitForLog("request " + kRequestHex, from, 300ms)) << sim.Log();
}

TEST(ReadCliTest, RetriesAReadWithoutAGoodReplyOnly) {
    std::string linkName = "vr52-retry-line-";
    linkName += std::to_string(::getpid());
    const std::string kRetryLink = (std::filesystem::temp_directory_path() / linkName).string();
    const struct {
        const char* name;
        std::vector<std::string> simOptions;
        std::vector<std::string> arguments;
        int status;
        int requests;
    } cases[] = {
        {"silent: tried three times", {"--silent"}, {"--retries", "2", "--timeout", "100"}, 1, 3},
        {"rejected: tried twice", {"--bad-crc"}, {"--retries", "1"}, 1, 2},
        {"answered: once", {}, {"--retries", "3"}, 0, 1},
        // Through a link that the simulator points at its new line: a retry could reach it.
        {"hang-up: not again",
         {"--hangup-after", "10", "--link", kRetryLink},
         {"--retries", "3"},
         1,
         1},
        {"invalid value: not again", {"--snan", "pressure"}, {"--retries", "3"}, 4, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const test::SimProcess sim(row.simOptions);
        std::vector<std::string> arguments = {VR52_EXECUTABLE,  "read",      "--device",
                                              sim.DevicePath(), "--address", "1"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());

        const Finished run = RunToEnd(arguments, {"LC_ALL=C"});

        EXPECT_EQ(run.status, row.status) << run.err;
        ExpectRequests(sim, row.requests);
    }
}

// The reply bound is the user's: a reply that comes later than it does not count, one that
// comes within it does. The simulator waits at least its delay, so the first case cannot pass
// by chance; the second has a bound far beyond what any machine needs.
TEST(ReadCliTest, TimeoutBoundsTheReply) {
    const test::SimProcess sim({"--delay", "400"});
    const auto read = [&](const char* timeout) {
        return RunToEnd({VR52_EXECUTABLE, "read", "--device", sim.DevicePath(), "--address", "1",
                         "--timeout", timeout},
                        {"LC_ALL=C"});
    };

    const Finished tooShort = read("200");
    EXPECT_EQ(tooShort.status, 1) << tooShort.err;
    EXPECT_NE(tooShort.err.find("получено байт: 0 из 25"), std::string::npos) << tooShort.err;

    const Finished longEnough = read("20000");
    EXPECT_EQ(longEnough.status, 0) << longEnough.err;
}

TEST(ReadCliTest, WrongTimeoutAndRetriesAreRefused) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--timeout", "0"},
                                                    {"--timeout", "0.5ms"},
                                                    {"--retries", "-1"},
                                                    {"--retries", "101"},
                                                    {"--timeout"},
                                                    {"--rs485-delays", "1"},
                                                    {"--rs485-delays", "1,"},
                                                    {"--rs485-delays", "-1,0"},
                                                    {"--rs485-delays", "0,101"},
                                                    {"--rs485-delays", "1,2,3"},
                                                    {"--rs485-delays"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        std::vector<std::string> arguments = {VR52_EXECUTABLE, "read", "--address", "1"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const Finished run = RunToEnd(arguments, {"LC_ALL=C"});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("vr52: read: " + options.front()), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// Qt reports a lock held by another program and a refused access alike; the user must not be
// told that the port is in use when it is the permission that is missing.
TEST(ReadCliTest, RefusedAccessIsNotReportedAsPortInUse) {
    const std::optional<std::string> setpriv = test::FindOnPath("setpriv");
    if (::geteuid() != 0 || !setpriv) {
        GTEST_SKIP() << "needs root and setpriv to run the tool as an ordinary user";
    }
    // The simulator's pseudo-terminal belongs to root and is closed to others: "nobody" may not
    // open it.
    const test::SimProcess sim;
    const std::string& device = sim.DevicePath();
    test::RemoveLeftLockFiles(std::filesystem::canonical(device).string());
    const std::vector<std::string> asNobody = {*setpriv,         "--reuid=65534", "--regid=65534",
                                               "--clear-groups", VR52_EXECUTABLE, "read"};
    std::vector<std::string> help = asNobody;
    help.push_back("--help");
    if (RunToEnd(help).status != 0) GTEST_SKIP() << "the tool cannot run as nobody here";

    std::vector<std::string> read = asNobody;
    for (const std::string argument : {"--device", device.c_str(), "--address", "1"}) {
        read.push_back(argument);
    }
    const Finished run = RunToEnd(read);

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err.find("ie_Open"), std::string::npos) << run.err;
    for (const std::string part : {"refused", "Permission denied", device.c_str()}) {
        EXPECT_NE(run.err.find(part), std::string::npos) << part << " in\n" << run.err;
    }
    // The terminal's group (tty) may not read it: joining that group, or dialout, would not help.
    EXPECT_EQ(run.err.find("usermod"), std::string::npos) << run.err;
}

// The simulator's line is a pseudo-terminal, which has no RS-485 mode, as most USB adapters:
// asked for by the option or by the port's assignment, the opening fails with what to do,
// sends nothing and leaves no lock file nor a line set otherwise, so that a read without it
// then works. A network link's gateway switches the direction itself: asking is refused too.
TEST(ReadCliTest, TheRs485ModeIsRefusedWhereTheLineHasNone) {
    const test::SimProcess sim;
    const std::string& device = sim.DevicePath();
    const std::string real = std::filesystem::canonical(device).string();
    std::string lockName = "LCK.." + real.substr(std::string("/dev/").size());
    std::replace(lockName.begin(), lockName.end(), '/', '_');
    const std::string noMode =
        "no RS-485 mode (Inappropriate ioctl for device): adapters that switch direction by "
        "themselves need no --rs485 (nor the word rs485 in the port's assignment)\n";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string assigned;  // VR52_COM3
        std::string err;
    } cases[] = {
        {"the option",
         {"--device", device, "--rs485"},
         "",
         "cannot open " + device + ": " + noMode},
        {"the option with delays",
         {"--device", device, "--rs485-delays", "1,2"},
         "",
         "cannot open " + device + ": " + noMode},
        {"the assignment's word",
         {"--port", "3"},
         device + ",rs485",
         "cannot open COM-3 (" + device + "): " + noMode},
        {"a network link",
         {"--device", "tcp://127.0.0.1:9", "--rs485"},
         "",
         "cannot open tcp://127.0.0.1:9: a network link has no RS-485 mode: its gateway switches "
         "the direction itself; drop --rs485 (or the word rs485 of the port's assignment)\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments = {VR52_EXECUTABLE, "read", "--address", "1"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        std::vector<std::string> environment = {"LC_ALL=C"};
        if (!row.assigned.empty()) environment.push_back("VR52_COM3=" + row.assigned);

        const Finished run = RunToEnd(arguments, environment);

        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vr52: read: " + row.err);
        for (const std::string& folder : test::UsualLockFolders()) {
            EXPECT_FALSE(std::filesystem::exists(folder + "/" + lockName)) << folder;
        }
    }
    EXPECT_FALSE(sim.WaitForLog("request " + kRequestHex, 0, 300ms)) << sim.Log();
    const Finished plain =
        RunToEnd({VR52_EXECUTABLE, "read", "--address", "1", "--device", device}, {"LC_ALL=C"});
    EXPECT_EQ(plain.status, 0) << plain.err;
}

// A device path that leads to no serial device is refused without waiting on it: a FIFO that
// nobody writes would hold a blocking opening for ever.
TEST(ReadCliTest, ADevicePathThatIsNoSerialDeviceIsRefusedWithoutWaiting) {
    const TemporaryFolder temporary("vr52-device");
    const std::filesystem::path& folder = temporary.Path();
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = (folder / "link").string();
    std::filesystem::create_symlink(fifo, link);
    for (const std::string& device : {fifo, link}) {
        SCOPED_TRACE(device);
        const Finished read = RunToEnd(
            {VR52_EXECUTABLE, "read", "--device", device, "--address", "1", "--timeout", "600000"},
            ChildOptions(), kHangLimit);

        EXPECT_EQ(read.status, 3) << read.err;
        EXPECT_NE(read.err.find("cannot open " + device), std::string::npos) << read.err;
    }
}

}  // namespace
}  // namespace vr52::test
