// The options of every command as users of GNU tools give them, and the JSON writer's exact
// number texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_output.h"
#include "support/child_process.h"
#include "support/frame_text.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

constexpr char kNoPort[] = "/dev/vr52-no-such-port";

// `vr52` run as a user runs it: `--name=VALUE` as well as `--name VALUE`, --help and --version
// after a command, a wrong option told in one line, durations with their unit.
TEST(CommandLineTest, OptionsAsGnuToolsTakeThem) {
    const std::string example = test::FrameText(test::kWorkedReply);
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string out;  // "*": anything; otherwise the start of standard output
        std::string err;  // "*": anything; otherwise all of standard error
    };
    const Row rows[] = {
        {"--address=TEXT",
         {"decode", "--address=1", "--json", example},
         0,
         R"({"accepted":true,"time":"4660:59")",
         ""},
        {"--address= checked as --address",
         {"decode", "--address=x", example},
         2,
         "",
         "vr52: decode: --address: 'x' is not a valid integer value\n"},
        {"read --address=1 --device=PATH reaches the port",
         {"read", "--address=1", std::string("--device=") + kNoPort},
         3,
         "",
         "*"},
        {"--timeout with a unit reaches the port",
         {"read", "--address", "1", "--device", kNoPort, "--timeout=0.5s"},
         3,
         "",
         "*"},
        {"poll --every 0.5s",
         {"poll", "--address", "1", "--device", kNoPort, "--every", "0.5s", "--count", "1",
          "--format", "csv"},
         0,
         "timestamp,port,address,outcome",
         // The failed read's line in the log; the poll tests check it.
         "*"},
        {"read --help", {"read", "--help"}, 0, "usage: vr52 read ", ""},
        {"help after the options", {"scan", "--json", "-h"}, 0, "usage: vr52 scan ", ""},
        {"read --version", {"read", "--version"}, 0, "vr52 " VR52_VERSION "\n", ""},
        {"decode --version", {"decode", "--version"}, 0, "vr52 " VR52_VERSION "\n", ""},
        {"an unknown option",
         {"read", "--baud", "9600"},
         2,
         "",
         "vr52: read: unknown option '--baud'; see 'vr52 read --help'\n"},
        {"an unknown option of decode",
         {"decode", "--bogus"},
         2,
         "",
         "vr52: decode: unknown option '--bogus'; see 'vr52 decode --help'\n"},
        {"a value missing",
         {"scan", "--from"},
         2,
         "",
         "vr52: scan: --from needs a value; see 'vr52 scan --help'\n"},
        {"a word no command takes",
         {"poll", "--address", "1", "now"},
         2,
         "",
         "vr52: poll: unknown argument 'now'; see 'vr52 poll --help'\n"},
        {"an unknown option of vr52",
         {"--bogus"},
         2,
         "",
         "vr52: unknown option '--bogus'; see 'vr52 --help'\n"},
        // Our own checks of a value keep their words.
        {"a wrong port",
         {"read", "--port=5", "--address", "1"},
         2,
         "",
         "vr52: read: --port: '5' is not a port number from 1 to 4\n"},
        {"a duration below a millisecond",
         {"poll", "--address", "1", "--every=0.1ms"},
         2,
         "",
         "vr52: poll: --every: '0.1ms' is not a duration from 1ms to 24h such as 500ms, 2s or "
         "1m\n"},
        {"a timeout beyond ten minutes",
         {"scan", "--timeout", "11m"},
         2,
         "",
         "vr52: scan: --timeout: '11m' is not a duration from 1ms to 10m such as 500ms, 2s or "
         "1m\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments = {VR52_EXECUTABLE};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const test::Finished run = test::RunToEnd(arguments, {"LC_ALL=C"});
        EXPECT_EQ(run.status, row.status) << run.err;
        if (row.out != "*") {
            EXPECT_TRUE(row.out.empty() ? run.out.empty() : run.out.starts_with(row.out))
                << run.out;
        }
        if (row.err != "*") {
            EXPECT_EQ(run.err, row.err);
        }
    }
}

// Numbers keep the text they were given; everything else, keys included, is the library's.
TEST(JsonOutputTest, NumberTextsKeepTheirTextInsideTheDocument) {
    const Json document = {
        {"a\"b", JsonNumberText("-0")},
        {"list", {JsonNumberText("1e-04"), "x\n", nullptr, 7}},
        {"nested", {{"big", JsonNumberText("1e+07")}, {"whole", JsonNumberText("50")}}},
        {"plain", {{"half", 0.5}, {"text", "\xFF"}}}};
    EXPECT_EQ(JsonLine(document),
              "{\"a\\\"b\":-0,\"list\":[1e-04,\"x\\n\",null,7],"
              "\"nested\":{\"big\":1e+07,\"whole\":50},"
              "\"plain\":{\"half\":0.5,\"text\":\"\xEF\xBF\xBD\"}}\n");
    // The library itself writes these through a double.
    EXPECT_EQ(Json(-0.0f).dump(), "-0.0");
    EXPECT_EQ(Json(1e-4).dump(), "0.0001");
}

}  // namespace
}  // namespace vr52::test
