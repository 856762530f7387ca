// `vr52 decode`: the line decoder, then the real executable over pipes and files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decode_subcommand.h"
#include "protocol/address_text.h"
#include "shell_run.h"
#include "support/child_process.h"
#include "support/frame_text.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

const std::string kExample = test::FrameText(test::kWorkedReply);
const std::string kExampleJson =
    std::string(R"({"accepted":true,)") + test::kWorkedJsonFields + "}";
constexpr char kRejectedJson[] = R"({"accepted":false,"error":"Упс. Не то что-то считалось"})";
// The example with address byte 02 and the CRC that then fits.
constexpr char kOtherAddress[] =
    "02 03 14 34 3B 00 12 E2 40 00 01 4C CC 00 7B 83 A2 40 00 00 7F 84 48 DF 31";
// The example with the temperature (bytes 13, 16, 15) a signalling NaN; CRC from an independent
// tool.
constexpr char kSignallingTemperature[] =
    "01 03 14 34 3B 00 12 E2 40 00 01 4C CC 01 7B FF 00 40 00 00 7F 84 48 5E AA";

std::string Json(std::string_view line, std::optional<ReadRequest> request, char separator = '.') {
    ReadingReport outcome;
    DecodeReplyLine(line, request, separator, outcome);
    std::string out;
    AppendJson(out, outcome);
    return out;
}

TEST(DecodeReplyLine, AcceptedRejectedAndFailingReplies) {
    EXPECT_EQ(Json(kExample, std::nullopt), std::string(kExampleJson) + "\n");
    EXPECT_EQ(Json("010314 343B0012E24000014CCC007B83A24000007F84488BD4", BuildReadRequest(1)),
              std::string(kExampleJson) + "\n")
        << "blanks between digit pairs are optional";
    // Acceptance needs only the CRC without an address; with one, address OR function byte.
    EXPECT_EQ(Json(kOtherAddress, std::nullopt).substr(0, 16), R"({"accepted":true)");
    EXPECT_EQ(Json(kOtherAddress, BuildReadRequest(1)).substr(0, 16), R"({"accepted":true)");
    std::string badCrc = kExample;
    badCrc.back() = '5';
    EXPECT_EQ(Json(badCrc, BuildReadRequest(1)), std::string(kRejectedJson) + "\n");
    EXPECT_EQ(Json(badCrc, std::nullopt), std::string(kRejectedJson) + "\n");
    EXPECT_EQ(
        Json(kSignallingTemperature, std::nullopt),
        R"({"accepted":true,"time":"4660:59","volume":"123456","flowRate":"0.100",)"
        R"("values":{"timeMajor":4660,"timeMinor":59,"volume":123456,)"
        R"("flowRate":0.09999847412109375,"temperature":null,"pressure":null,"frequency":null},)"
        R"("error":"Invalid floating point operation"})"
        "\n");
}

TEST(DecodeReplyLine, TellsWhatIsWrongWithALine) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "0 bytes; a reply has exactly 25"},
        {"01 03", "2 bytes; a reply has exactly 25"},
        {std::string(kExample) + " 00", "more than 25 bytes; a reply has exactly 25"},
        {"01 0g", "column 5: 'g' is not a hexadecimal digit"},
        {"1 03", "column 1: a byte needs two hexadecimal digits"},
        {"01\x01", "column 3: byte 0x01 is not a hexadecimal digit"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        ReadingReport outcome;
        EXPECT_FALSE(DecodeReplyLine(line, std::nullopt, '.', outcome));
        EXPECT_EQ(outcome.error, message);
        std::string json;
        AppendJson(json, outcome);
        EXPECT_EQ(json.substr(0, 10), R"({"error":")");
    }
}

TEST(DecodeReplyLine, JsonEscapesWhatTheLineBrings) {
    ReadingReport outcome;
    EXPECT_FALSE(DecodeReplyLine("01 \"3", std::nullopt, '.', outcome));
    std::string json;
    AppendJson(json, outcome);
    EXPECT_EQ(json, R"({"error":"column 4: '\"' is not a hexadecimal digit"})"
                    "\n");
    outcome.error = std::string("a\\b\x1f\n") + "\xD0\xAF";
    json.clear();
    AppendJson(json, outcome);
    EXPECT_EQ(json, "{\"error\":\"a\\\\b\\u001f\\n\xD0\xAF\"}\n");
}

// A guard against a hung run only: the tool answers within milliseconds.
constexpr std::chrono::seconds kDecodeLimit{30};

// Runs the executable with `input` on standard input, in this process's environment changed
// by `environment`; a run that hangs is killed after the limit.
test::Finished RunDecode(std::vector<std::string> arguments, const std::string& input,
                         const std::vector<std::string>& environment = {
                             "LC_ALL=", "LC_NUMERIC=", "LANG=C"}) {
    arguments.insert(arguments.begin(), {VR52_EXECUTABLE, "decode"});
    test::ChildProcess decode(arguments, environment);
    decode.Write(input);
    const int status = decode.Wait(kDecodeLimit);
    return {status, decode.OutputText(), decode.ErrorText()};
}

TEST(DecodeExecutable, BatchGoesOnPastBadLinesAndExitsWithTwo) {
    const std::string input =
        std::string(kExample) + "\r\nnot hex\n\n" + kExample;  // no final newline
    const test::Finished result = RunDecode({"--json", "--address", "1"}, input);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, std::string(kExampleJson) + "\n" +
                              R"({"error":"line 2: column 1: 'n' is not a hexadecimal digit"})" +
                              "\n" + kExampleJson + "\n");
}

TEST(DecodeExecutable, RejectedAndFailingRepliesStillExitZero) {
    std::string badCrc = kExample;
    badCrc.back() = '5';
    const test::Finished result =
        RunDecode({"--json"}, badCrc + "\n" + kSignallingTemperature + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find(kRejectedJson), std::string::npos);
    EXPECT_NE(result.out.find(R"("error":"Invalid floating point operation")"), std::string::npos);
}

TEST(DecodeExecutable, HumanOutputUsesTheRegionalSeparator) {
    const test::Finished result = RunDecode({kExample}, "", {"LC_ALL=ru_RU.UTF-8"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "Время наработки: 4660:59\nОбъем: 123456\nРасход: 0,100\nТемпература: -20,25\n"
              "Давление: 1,500\nЧастота: 50,000\n");
    // LC_ALL wins over LANG; a separator that is not one character falls back to ".".
    EXPECT_NE(
        RunDecode({"--json"}, kExample, {"LC_ALL=C", "LANG=ru_RU.UTF-8"}).out.find("\"0.100\""),
        std::string::npos);
    EXPECT_NE(RunDecode({"--json"}, kExample, {"LC_ALL=", "LC_NUMERIC=de_DE", "LANG=C"})
                  .out.find("\"0,100\""),
              std::string::npos);
}

TEST(DecodeExecutable, MessagesKeepTheirPlaceAmongTheRecordsWhereBothMeet) {
    const std::string input = test::ScratchPath("in");
    std::ofstream(input, std::ios::binary) << std::string(kExample) + "\nzz\n" + kExample + "\n0\n";
    const std::string record =
        "Время наработки: 4660:59\nОбъем: 123456\nРасход: 0.100\nТемпература: -20.25\n"
        "Давление: 1.500\nЧастота: 50.000\n";
    const std::string expected =
        record + "vr52: decode: line 2: column 1: 'z' is not a hexadecimal digit\n\n" + record +
        "vr52: decode: line 4: column 1: a byte needs two hexadecimal digits\n";
    // One file opened once, and one pipe.
    const std::string both = test::ScratchPath("both");
    const test::ShellResult toFile =
        test::RunShell("\"$VR52\" decode <'" + input + "' >'" + both + "' 2>&1");
    EXPECT_EQ(toFile.status, 2);
    EXPECT_EQ(test::FileText(both), expected);
    const test::ShellResult toPipe =
        test::RunShell("\"$VR52\" decode <'" + input + "' 2>&1 | cat >'" + both + "'");
    EXPECT_EQ(toPipe.status, 0) << "the status of cat";
    EXPECT_EQ(test::FileText(both), expected);
}

TEST(DecodeExecutable, BadArgumentsExitWithTwoAndSayWhy) {
    test::Finished result = RunDecode({"--address", "x%s%n"}, "");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "vr52: decode: --address: 'x%s%n' is not a valid integer value\n");
    result = RunDecode({"--bogus"}, "");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("unknown option '--bogus'"), std::string::npos);
}

}  // namespace
}  // namespace vr52::test
