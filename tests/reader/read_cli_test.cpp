// `vr52 read` as a user runs it, against the device simulator: exit status, standard output
// and the messages on standard error. Texts are those of the meter's documentation.

#include <gtest/gtest.h>

#include <optional>

#include "child_process.h"

namespace vr52::testing {
namespace {

using namespace std::chrono_literals;

// Runs the built command once per table row, usually against a simulator process started for that
// row, and compares exit status, standard output and standard error. The simulator's first output
// line names its device, which replaces the "DEVICE" placeholder in the arguments. After the
// command has ended, the simulator's own error output shows whether a request reached it. These
// texts are the ends of the six human-readable lines in output order; the labels before the colon
// are left open.
const std::string kHumanTexts[] = {": 4660:59\n", ": 123456\n", ": 0.100\n",
                                   ": -20.25\n",  ": 1.500\n",  ": 50.000\n"};
// The request for address 1, with its CRC in the last two bytes. It is looked for both in the
// verbose output and in what the simulator reports.
const std::string kRequestHex = "01 03 01 04 00 0A 85 F0";
// The third byte, 14 hex, announces 20 data bytes: 3 bytes before them and 2 of CRC after them
// make the 25 that the messages count.
const std::string kReplyHex =
    "01 03 14 34 3B 00 12 E2 40 00 01 4C CC 00 7B 83 A2 40 00 00 7F 84 48 8B D4";

struct CliCase {
    const char* name;
    // An empty list differs from nullopt: it starts a simulator without options.
    std::optional<std::vector<std::string>> simOptions;  // nullopt: no simulator
    std::vector<std::string> arguments;                  // "DEVICE" stands for the simulator's line
    int status;
    std::string out;                  // exact standard output, or "*" for the six human lines
    std::vector<std::string> errHas;  // parts of standard error
    // False where the command must give up before sending. With a simulator running, its silence
    // is then checked too.
    bool sends = true;
};

// The rows fix the meaning of the exit status: 0 for a complete reading, 1 for a read that failed
// on the line or in the reply, 2 for wrong arguments, 3 for a port that cannot be opened and 4 for
// an invalid value after an accepted reply.
TEST(ReadCliTest, ExitStatusAndOutputByOutcome) {
    const std::string jsonAll =
        "{\"accepted\":true,\"time\":\"4660:59\",\"volume\":\"123456\",\"flowRate\":\"0.100\","
        "\"temperature\":\"-20.25\",\"pressure\":\"1.500\",\"frequency\":\"50.000\"}\n";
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
         "{\"error\":\"Прибор не ответил (получено байт: 0 из 25)\"}\n",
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
         "{\"accepted\":true,\"time\":\"4660:59\",\"volume\":\"123456\",\"flowRate\":\"0.100\","
         "\"error\":\"Invalid floating point operation\"}\n",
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
        std::optional<ChildProcess> sim;
        // Without a simulator this path stays, so VR52_COM3 then names a device that is not there.
        std::string device = "/dev/vr52-no-such-port";
        if (row.simOptions) {
            // Each row gets its own simulator, so a request seen later cannot stem from an earlier
            // row.
            std::vector<std::string> simArguments = {VR52_SIM_EXECUTABLE};
            simArguments.insert(simArguments.end(), row.simOptions->begin(), row.simOptions->end());
            sim.emplace(simArguments);
            // Waiting for this line also ensures that the device exists before the command tries
            // to open it.
            const std::optional<std::string> line = sim->ReadLine(10s);
            ASSERT_TRUE(line) << sim->ErrorText();
            device = *line;
        }
        std::vector<std::string> arguments = {VR52_EXECUTABLE, "read"};
        for (const std::string& argument : row.arguments) {
            arguments.push_back(argument == "DEVICE" ? device : argument);
        }

        // VR52_COM3 is set for every row, but only the row with "--port 3" depends on it.
        const Finished run = RunToEnd(arguments, {"LC_ALL=C", "VR52_COM3=" + device});

        EXPECT_EQ(run.status, row.status) << run.err;
        if (row.out == "*") {
            // Each search starts behind the previous match, so the six texts must come in this
            // order.
            std::size_t at = 0;
            for (const std::string& text : kHumanTexts) {
                const std::size_t found = run.out.find(text, at);
                EXPECT_NE(found, std::string::npos) << text << " in\n" << run.out;
                if (found != std::string::npos) at = found + text.size();
            }
            // Nothing may follow the last value.
            EXPECT_EQ(at, run.out.size()) << run.out;
        } else {
            EXPECT_EQ(run.out, row.out);
        }
        for (const std::string& part : row.errHas) {
            EXPECT_NE(run.err.find(part), std::string::npos) << part << " in\n" << run.err;
        }
        // The verbose row also ends with 0 but lists expected parts, so it is exempt from the
        // demand for silence.
        if (row.status == 0 && row.errHas.empty()) {
            EXPECT_EQ(run.err, "");
        }
        if (sim) {
            // A request should show up quickly, so 5 s is only an upper bound. Proving that none
            // came costs the full wait, hence the short 300 ms.
            const bool sent = sim->WaitForError("request " + kRequestHex, row.sends ? 5s : 300ms);
            EXPECT_EQ(sent, row.sends) << sim->ErrorText();
        }
    }
}

}  // namespace
}  // namespace vr52::testing
