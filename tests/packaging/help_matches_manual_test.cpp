// The help texts live in the programs, the manual pages in doc/ and the overview in the README:
// three texts written apart. These tests hold them to the same options and facts, and check
// that --help and --version answer without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_table.h"
#include "support/child_process.h"

namespace {

struct Program {
    const char* name;
    const char* executable;
    // Each call prints a part of the program's help.
    std::vector<std::vector<std::string>> helpCalls;
};

// `vr52 --help`, then `vr52 COMMAND --help` for every command of its table.
std::vector<std::vector<std::string>> Vr52HelpCalls() {
    std::vector<std::vector<std::string>> calls = {{"--help"}};
    for (const vr52::Command& command : vr52::kCommands) {
        calls.push_back({std::string(command.name), "--help"});
    }
    return calls;
}

const Program kPrograms[] = {
    {"vr52-reader", VR52_READER_EXECUTABLE, {{"--help"}}},
    {"vr52", VR52_EXECUTABLE, Vr52HelpCalls()},
    {"vr52-sim", VR52_SIM_EXECUTABLE, {{"--help"}}},
};

// No display at all: an answer that needed Qt's window system would fail or open a window.
const std::vector<std::string> kNoDisplay = {
    "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "LC_ALL=C.UTF-8"};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ManualSource(const Program& program) {
    return ReadFile(std::string(VR52_SOURCE_DIR) + "/doc/" + program.name + ".1.scd");
}

// The page up to its examples, which may show the other programs' options too.
std::string ManualBeforeExamples(const Program& program) {
    const std::string page = ManualSource(program);
    return page.substr(0, page.find("\n# EXAMPLES"));
}

std::string HelpText(const Program& program) {
    std::string text;
    for (const auto& call : program.helpCalls) {
        std::vector<std::string> arguments{program.executable};
        arguments.insert(arguments.end(), call.begin(), call.end());
        const auto run = vr52::test::RunToEnd(arguments, kNoDisplay);
        EXPECT_EQ(run.status, 0) << program.name << " " << call.back() << ": " << run.err;
        text += run.out;
    }
    return text;
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        found.insert(it->str());
    }
    return found;
}

const std::regex kLongOption(R"(--[a-z][a-z0-9]*(-[a-z0-9]+)*)");
// What a technician must know to use the programs on Linux, beside the options.
const std::regex kEnvironmentFact(
    R"(VR52_COM|ports\.ini|LC_ALL|LC_NUMERIC|\bLANG\b|/dev/ttyUSB|/dev/serial/by-id|dialout)");

std::set<std::string> Missing(const std::set<std::string>& wanted,
                              const std::set<std::string>& present) {
    std::set<std::string> missing;
    for (const auto& item : wanted) {
        if (!present.contains(item)) missing.insert(item);
    }
    return missing;
}

std::string Join(const std::set<std::string>& items) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : " ") + item;
    return text;
}

void PrintTo(const Program& program, std::ostream* out) {
    *out << program.name;
}

class HelpAndManualTest : public ::testing::TestWithParam<Program> {};

TEST_P(HelpAndManualTest, NameTheSameOptions) {
    const Program& program = GetParam();
    const auto help = Matches(HelpText(program), kLongOption);
    const auto manual = Matches(ManualBeforeExamples(program), kLongOption);
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(Join(Missing(help, manual)), "") << "in --help, missing from the manual page";
    EXPECT_EQ(Join(Missing(manual, help)), "") << "in the manual page, unknown to --help";
}

TEST_P(HelpAndManualTest, ManualTellsThePortsAndSeparatorThatHelpTells) {
    const Program& program = GetParam();
    const auto help = Matches(HelpText(program), kEnvironmentFact);
    const auto manual = Matches(ManualSource(program), kEnvironmentFact);
    EXPECT_EQ(Join(Missing(help, manual)), "") << "in --help, missing from the manual page";
}

// The exit statuses (single digits, and 128 + a signal's number) of each "Exit status: ... .\n"
// sentence of the help, or of the manual's EXIT STATUS section.
std::set<std::string> HelpExitStatuses(const std::string& help) {
    static const std::regex kSentence(R"(Exit status:[^]*?\.\n)");
    static const std::regex kDigit(R"(\b([0-9]|1[0-9][0-9])\b)");
    std::set<std::string> statuses;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), kSentence);
         it != std::sregex_iterator(); ++it) {
        statuses.merge(Matches(it->str(), kDigit));
    }
    return statuses;
}

std::set<std::string> ManualExitStatuses(const std::string& page) {
    const auto start = page.find("\n# EXIT STATUS");
    if (start == std::string::npos) return {};
    const auto end = page.find("\n# ", start + 1);
    return Matches(page.substr(start, end - start), std::regex(R"(\b([0-9]|1[0-9][0-9])\b)"));
}

TEST_P(HelpAndManualTest, GiveTheSameExitStatuses) {
    const Program& program = GetParam();
    const auto help = HelpExitStatuses(HelpText(program));
    const auto manual = ManualExitStatuses(ManualSource(program));
    ASSERT_FALSE(help.empty()) << "--help names no exit status";
    EXPECT_EQ(Join(help), Join(manual));
}

TEST_P(HelpAndManualTest, VersionWithoutDisplay) {
    const Program& program = GetParam();
    const auto run = vr52::test::RunToEnd({program.executable, "--version"}, kNoDisplay);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string(program.name) + " " VR52_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

// Every command of `vr52` is in its usage with its summary, and has its section in the manual
// page's COMMANDS.
TEST(CommandTableTest, EveryCommandInTheUsageAndTheManual) {
    const auto run = vr52::test::RunToEnd({VR52_EXECUTABLE, "--help"}, kNoDisplay);
    const std::string page = ManualSource(kPrograms[1]);
    const auto start = page.find("\n# COMMANDS\n");
    ASSERT_NE(start, std::string::npos);
    const std::string commands = page.substr(start, page.find("\n# ", start + 1) - start);
    for (const vr52::Command& command : vr52::kCommands) {
        const std::string name(command.name);
        SCOPED_TRACE(name);
        const std::string line =
            "  " + name +
            std::string(std::max<std::size_t>(name.size() + 1, 9) - name.size(), ' ') +
            std::string(command.summary) + "\n";
        EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
        EXPECT_NE(commands.find("\n*" + name + "*\n\t"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, HelpAndManualTest, ::testing::ValuesIn(kPrograms),
                         [](const auto& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The window program takes no arguments of its own: the first of --help and --version answers,
// wherever it stands, and nothing else changes that.
TEST(ReaderArgumentsTest, FirstOfHelpAndVersionAnswersWithoutDisplay) {
    struct Case {
        std::vector<std::string> arguments;
        const char* startOfOutput;
    };
    const Case cases[] = {
        {{"--help"}, "Usage: vr52-reader"},
        {{"--version"}, "vr52-reader " VR52_VERSION "\n"},
        {{"-platform", "offscreen", "--version"}, "vr52-reader " VR52_VERSION "\n"},
        {{"--version", "--help"}, "vr52-reader " VR52_VERSION "\n"},
        {{"--help", "--version"}, "Usage: vr52-reader"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " ..." : ""));
        std::vector<std::string> arguments{VR52_READER_EXECUTABLE};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto run = vr52::test::RunToEnd(arguments, kNoDisplay);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out.starts_with(c.startOfOutput)) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

// The README names options in passing; each must be one that a program still knows.
TEST(ReadmeTest, NamesOnlyOptionsThatTheProgramsKnow) {
    std::set<std::string> known;
    for (const Program& program : kPrograms) known.merge(Matches(HelpText(program), kLongOption));
    // Commands of other tools (cmake --build, apt-get install, systemctl enable --now) keep their
    // own options.
    static const std::regex kOtherTool(
        R"(\b(cmake|ctest|cpack|apt-get|dpkg|bash|man|systemctl|systemd-analyze|journalctl|node_exporter)\b[^`\n]*)");
    const std::string text =
        std::regex_replace(ReadFile(std::string(VR52_SOURCE_DIR) + "/README.md"), kOtherTool, "");
    const auto readme = Matches(text, kLongOption);
    ASSERT_FALSE(readme.empty());
    EXPECT_EQ(Join(Missing(readme, known)), "") << "in the README, unknown to every --help";
}

}  // namespace
