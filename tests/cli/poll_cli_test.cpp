// `vr52 poll` as a user runs it, against the device simulator over pseudo-terminals: records
// read back by real parsers (Python's csv and json, promtool), failures recorded while polling
// goes on, the Prometheus file replaced whole, and a stop signal that ends it at once.
// Nothing here bounds how fast a read is; every wait has a limit that only a hang reaches.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "port/lock_file.h"
#include "support/child_process.h"
#include "support/sim_process.h"
#include "support/temporary_folder.h"

namespace vr52::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stands for the test's folder in expected messages.
const std::string kFolder = "{folder}";

// A folder of its own for one test, removed with everything in it.
struct TempFolder : TemporaryFolder {
    TempFolder() : TemporaryFolder("vr52-poll") {}
};

// Standard error without the poll's log of failed reads of `port`, and how many lines that log
// had.
std::pair<std::string, int> SplitReadLog(const std::string& err, const std::string& port) {
    std::istringstream lines(err);
    std::string rest;
    int logged = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("vr52: poll: 20") &&
            line.find(' ' + port + " address 1: cannot open: ") != std::string::npos) {
            ++logged;
        } else {
            rest += line + '\n';
        }
    }
    return {rest, logged};
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Poll(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {VR52_EXECUTABLE, "poll"});
    return arguments;
}

// Checks every record of the file with Python: the count, the outcome, the numbers exact (the
// double that the text reads back as is the simulator's value), the timestamps ISO 8601 UTC
// and in order, and the window's texts with a decimal comma.
constexpr char kCheckRecords[] = R"(
import csv, datetime, json, sys
path, kind, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(path, newline='', encoding='utf-8') as f:
    if kind == 'csv':
        records = []
        for row in csv.DictReader(f):
            texts = {k[:-4]: v for k, v in row.items() if k.endswith('Text')}
            numbers = {k: float(row[k]) for k in ('timeMajor', 'timeMinor', 'volume',
                       'flowRate', 'temperature', 'pressure', 'frequency')}
            records.append(dict(row, values=numbers, texts=texts))
    else:
        records = []
        for line in f:
            record = json.loads(line)
            record['texts'] = {k: record[k] for k in ('time', 'volume', 'flowRate',
                               'temperature', 'pressure', 'frequency') if k in record}
            records.append(record)
assert len(records) == count, (len(records), count)
last = None
for r in records:
    assert r['outcome'] == 'values read', r
    at = datetime.datetime.strptime(r['timestamp'], '%Y-%m-%dT%H:%M:%S.%fZ')
    assert last is None or at > last, (last, at)
    last = at
    assert int(r['lateMs']) >= 0, r
    v = r['values']
    assert (v['timeMajor'], v['timeMinor'], v['volume']) == (4660, 59, 123456), v
    assert v['flowRate'] == 0.09999847412109375, v['flowRate']  # exact as a double
    assert (v['temperature'], v['pressure'], v['frequency']) == (-20.25, 1.5, 50.0), v
    assert r['texts'] == {'time': '4660:59', 'volume': '123456', 'flowRate': '0,100',
                          'temperature': '-20,25', 'pressure': '1,500',
                          'frequency': '50,000'}, r['texts']
print('checked', len(records))
)";

void ExpectRecordsCheck(const std::string& path, const std::string& kind, int count) {
    const Finished check =
        RunToEnd({"python3", "-c", kCheckRecords, path, kind, std::to_string(count)});
    EXPECT_EQ(check.status, 0) << check.err << "\n" << ReadFile(path);
    EXPECT_EQ(check.out, "checked " + std::to_string(count) + "\n");
}

// Standard output that is no terminal gets CSV without --format; --output gets the format asked.
TEST(PollCliTest, CountedReadsAsCsvAndJsonLinesReadBackByParsers) {
    const test::SimProcess sim;
    const TempFolder folder;
    const std::vector<std::string> russian = {"LC_ALL=ru_RU.UTF-8"};

    const Finished csv = RunToEnd(Poll({"--device", sim.DevicePath(), "--address", "1", "--count",
                                        "3", "--every", "200ms", "--texts"}),
                                  russian);
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.err, "");
    std::ofstream(folder / "stdout.csv", std::ios::binary) << csv.out;
    ExpectRecordsCheck(folder / "stdout.csv", "csv", 3);

    const std::string jsonl = folder / "poll.jsonl";
    const Finished json =
        RunToEnd(Poll({"--device", sim.DevicePath(), "--address", "1", "--count", "2", "--every",
                       "200ms", "--texts", "--format", "jsonl", "--output", jsonl}),
                 russian);
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, "");
    ExpectRecordsCheck(jsonl, "jsonl", 2);
}

// A terminal without --format gets the live table, drawn with its line erasures; --output on a
// terminal still gets CSV. script(1) gives the poll a pseudo-terminal as standard output.
// The live table as wide as the terminal it is on: for several meters a row for each, named by
// its address, no line wider than the terminal; a terminal that says it moves no cursor
// (TERM=dumb) gets the same lines without a cursor movement or an erased line.
TEST(PollCliTest, TheLiveTableFitsTheTerminalAndADumbOneGetsPlainLines) {
    if (!FindOnPath("script")) GTEST_SKIP() << "script (package bsdutils) is not installed";
    const test::SimProcess sim({"--address", "1,2", "--for", "2", "--silent"});
    const std::string poll = std::string("stty cols 60 rows 40; '") + VR52_EXECUTABLE +
                             "' poll --device '" + sim.DevicePath() +
                             "' --address 1,2 --count 2 --every 300ms --timeout 200";
    // What a line shows, in characters: without its escape sequences and carriage returns.
    const auto shownLines = [](const std::string& out) {
        const std::string plain =
            std::regex_replace(out, std::regex("\x1b\\[[0-9;]*[A-Za-z]|\r"), "");
        std::vector<std::size_t> widths;
        std::size_t width = 0;
        for (const char c : plain) {
            if (c == '\n') {
                widths.push_back(width);
                width = 0;
            } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
                ++width;
            }
        }
        return widths;
    };

    const Finished table =
        RunToEnd({"script", "-qec", poll, "/dev/null"}, {"LC_ALL=C", "TERM=xterm"});
    EXPECT_EQ(table.status, 0) << table.out;
    EXPECT_NE(table.out.find("2 meters  reads 1, failed 0"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("2 meters  reads 4, failed 2"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("\x1b[2K1        4660:59     123456"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("\x1b[2K2        -           -"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("\x1b[5A"), std::string::npos) << "drawn again in place";
    const std::vector<std::size_t> widths = shownLines(table.out);
    ASSERT_FALSE(widths.empty());
    for (const std::size_t width : widths) EXPECT_LT(width, 60u) << table.out;

    const Finished dumb =
        RunToEnd({"script", "-qec", poll, "/dev/null"}, {"LC_ALL=C", "TERM=dumb"});
    EXPECT_EQ(dumb.status, 0) << dumb.out;
    EXPECT_EQ(dumb.out.find('\x1b'), std::string::npos) << dumb.out;
    EXPECT_NE(dumb.out.find("2 meters  reads 4, failed 2"), std::string::npos) << dumb.out;
}

TEST(PollCliTest, OnATerminalTheLiveTableUnlessThereIsAnOutputFile) {
    if (!FindOnPath("script")) GTEST_SKIP() << "script (package bsdutils) is not installed";
    const TempFolder folder;
    const std::string noPort = "/dev/vr52-no-such-port";
    const std::string csv = folder / "poll.csv";
    const std::string poll =
        std::string("'") + VR52_EXECUTABLE + "' poll --device " + noPort + " --address 1 --count 1";

    const Finished table =
        RunToEnd({"script", "-qec", poll, "/dev/null"}, {"LC_ALL=C", "TERM=xterm"});
    EXPECT_EQ(table.status, 0) << table.out;
    EXPECT_NE(table.out.find("\x1b[2Kvr52 poll  " + noPort + "  address 1  reads 1, failed 1"),
              std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("cannot open"), std::string::npos) << table.out;
    EXPECT_EQ(table.out.find("timestamp,port"), std::string::npos) << table.out;

    const Finished file =
        RunToEnd({"script", "-qec", poll + " --output '" + csv + "'", "/dev/null"},
                 {"LC_ALL=C", "TERM=xterm"});
    EXPECT_EQ(file.status, 0) << file.out;
    EXPECT_EQ(ReadFile(csv).rfind("timestamp,port,address,outcome,lateMs,", 0), 0u)
        << ReadFile(csv);
}

// Mistakes of the caller end the poll before any read (2); an output that cannot be written ends
// it with 5 and says why; a port that cannot be opened is recorded, read after read (0).
TEST(PollCliTest, ExitStatusAndMessageByArgumentsAndOutput) {
    const TempFolder folder;
    const std::string missingFolder = folder / "no-such-folder";
    const std::string noPort = "/dev/vr52-no-such-port";
    struct Row {
        std::vector<std::string> arguments;
        int status;
        std::string errHas;  // empty: standard error must be empty
        std::string outHas;
    };
    const Row rows[] = {
        {{"--device", noPort}, 2, "vr52: poll: --address is required\nusage: vr52 poll", ""},
        {{"--address", "1", "--format", "xml"},
         2,
         "vr52: poll: --format: 'xml' is not csv, jsonl or prometheus\n",
         ""},
        // The live table is what a terminal gets without --format, not a format to name.
        {{"--address", "1", "--format", "table"},
         2,
         "vr52: poll: --format: 'table' is not csv, jsonl or prometheus\n",
         ""},
        {{"--address", "1", "--format", "prometheus"},
         2,
         "vr52: poll: --format prometheus needs --output FILE\n",
         ""},
        {{"--address", "1", "--every", "0.5ms"}, 2, "--every: '0.5ms' is not a duration", ""},
        {{"--address", "1", "--count", "0"}, 2, "--count", ""},
        {{"--device", noPort, "--address", "1 "}, 2, "'1 ' is not a valid integer value", ""},
        {{"--device", noPort, "--address", "1", "--count", "1", "--output",
          missingFolder + "/poll.csv"},
         5,
         "vr52: poll: write error: " + missingFolder + "/poll.csv: No such file or directory\n",
         ""},
        {{"--device", noPort, "--address", "1", "--count", "1", "--format", "prometheus",
          "--output", missingFolder + "/vr52.prom"},
         5,
         "vr52: poll: write error: " + missingFolder + "/vr52.prom",
         ""},
        {{"--device", noPort, "--address", "1", "--count", "1", "--output", "/dev/full"},
         5,
         "vr52: poll: write error: /dev/full: No space left on device\n",
         ""},
        {{"--device", noPort, "--address", "1", "--count", "2", "--every", "10ms"},
         0,
         "",
         "," + noPort + ",1,cannot open,"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.back());
        const Finished run = RunToEnd(Poll(row.arguments), {"LC_ALL=C"});
        EXPECT_EQ(run.status, row.status) << run.err;
        const auto [err, logged] = SplitReadLog(run.err, noPort);
        if (row.errHas.empty()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find(row.errHas), std::string::npos) << run.err;
        }
        EXPECT_NE(run.out.find(row.outHas), std::string::npos) << run.out;
        if (row.status == 0) {
            // Two reads, two records, each with the opening's reason.
            std::size_t records = 0;
            for (std::size_t at = run.out.find(row.outHas); at != std::string::npos;
                 at = run.out.find(row.outHas, at + 1)) {
                ++records;
            }
            EXPECT_EQ(records, 2u) << run.out;
            // And two lines in the log.
            EXPECT_EQ(logged, 2) << run.err;
            EXPECT_NE(run.out.find("ie_BadId - Specified comport doesn't exist"), std::string::npos)
                << run.out;
        }
    }
}

// Reads lines of a running poll's JSON records until one holds `part`; all lines seen so far.
std::vector<std::string> ReadUntil(ChildProcess& poll, const std::string& part) {
    std::vector<std::string> lines;
    while (const std::optional<std::string> line = poll.ReadLine(kHangLimit)) {
        lines.push_back(*line);
        if (line->find(part) != std::string::npos) return lines;
    }
    ADD_FAILURE() << "no record with " << part << "; stderr: " << poll.ErrorText();
    return lines;
}

// The adapter hangs up, goes away, comes back silent, comes back well: each read gets its
// record and the poll goes on, on the same path, until SIGTERM ends it with status 0.
TEST(PollCliTest, FailuresAreRecordedAndPollingGoesOn) {
    const TempFolder folder;
    const std::string link = folder / "meter";
    std::optional<test::SimProcess> sim;
    sim.emplace(std::vector<std::string>{"--link", link, "--hangup-after", "10"});
    ChildProcess poll(
        Poll({"--device", link, "--address", "1", "--every", "100ms", "--format", "jsonl"}),
        {"LC_ALL=C"});

    const auto hungUp = ReadUntil(poll, "\"outcome\":");
    ASSERT_FALSE(hungUp.empty());
    EXPECT_EQ(hungUp.front().find("values read"), std::string::npos) << hungUp.front();
    EXPECT_NE(hungUp.front().find("\"error\":"), std::string::npos) << hungUp.front();
    // The simulator has re-pointed the path at a new line.
    ReadUntil(poll, "\"outcome\":\"values read\"");

    sim->Stop();
    sim.reset();
    const auto gone = ReadUntil(poll, "\"outcome\":\"cannot open\"");
    EXPECT_NE(gone.back().find("\"port\":\"" + link + "\""), std::string::npos) << gone.back();

    sim.emplace(std::vector<std::string>{"--link", link, "--silent"});
    const auto silent = ReadUntil(poll, "\"outcome\":\"no reply\"");
    EXPECT_NE(silent.back().find("\"values\":{\"timeMajor\":null"), std::string::npos)
        << silent.back();
    sim->Stop();

    sim.emplace(std::vector<std::string>{"--link", link});
    ReadUntil(poll, "\"outcome\":\"values read\"");
    ASSERT_EQ(::kill(poll.Pid(), SIGTERM), 0);
    EXPECT_EQ(poll.Wait(), 0) << poll.ErrorText();
    // Every line that came is a whole record. The log on standard error follows from them:
    // one line per failed read with its time and outcome, one for the first good read after
    // failures, none for other good reads.
    std::istringstream all(poll.OutputText());
    std::vector<std::string> expectedLog;
    int failedInARow = 0;
    const auto valueOf = [](const std::string& record, const std::string& key) {
        const std::string marker = "\"" + key + "\":\"";
        const std::size_t start = record.find(marker) + marker.size();
        return record.substr(start, record.find('"', start) - start);
    };
    for (std::string line; std::getline(all, line);) {
        EXPECT_TRUE(line.starts_with("{\"timestamp\":") && line.ends_with("}")) << line;
        const std::string start =
            "vr52: poll: " + valueOf(line, "timestamp") + ' ' + link + " address 1: ";
        const std::string outcome = valueOf(line, "outcome");
        if (outcome != "values read") {
            ++failedInARow;
            expectedLog.push_back(start + outcome + ": ");
        } else if (failedInARow > 0) {
            expectedLog.push_back(start + "read again after " + std::to_string(failedInARow) +
                                  (failedInARow == 1 ? " failed read" : " failed reads"));
            failedInARow = 0;
        }
    }
    std::istringstream err(poll.ErrorText());
    std::vector<std::string> log;
    for (std::string line; std::getline(err, line);) log.push_back(line);
    ASSERT_EQ(log.size(), expectedLog.size()) << poll.ErrorText();
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_TRUE(log[i].starts_with(expectedLog[i]))
            << log[i] << "\nexpected: " << expectedLog[i];
    }
}

// The port's assignment changed while the poll runs: every record, a failed one too, names the
// device its read opened, not the one the poll started with.
TEST(PollCliTest, EachRecordNamesTheDeviceItsReadOpened) {
    const TempFolder folder;
    const std::string meter = folder / "meter";
    const std::string silent = folder / "silent";
    const test::SimProcess sim(std::vector<std::string>{"--link", meter});
    const test::SimProcess silentSim(std::vector<std::string>{"--link", silent, "--silent"});
    const ChildOptions configured =
        ChildOptions()
            .With({"LC_ALL=C", "XDG_CONFIG_HOME=" + (folder / "config"),
                   "XDG_CONFIG_DIRS=" + (folder / "system")})
            .Without({"VR52_COM1", "VR52_COM2", "VR52_COM3", "VR52_COM4"});
    const auto assign = [&](const std::string& device) {
        const Finished run =
            RunToEnd({VR52_EXECUTABLE, "ports", "--assign", "2", device}, configured);
        EXPECT_EQ(run.status, 0) << run.err;
    };
    // The next record that holds `part`, within a few dozen.
    const auto recordWith = [](ChildProcess& poll, const std::string& part) {
        for (int i = 0; i < 50; ++i) {
            const std::optional<std::string> line = poll.ReadLine(kHangLimit);
            if (!line) break;
            if (line->find(part) != std::string::npos) return *line;
        }
        ADD_FAILURE() << "no record with " << part << "; stderr: " << poll.ErrorText();
        return std::string();
    };
    assign(meter);
    ChildProcess poll(
        Poll({"--port", "2", "--address", "1", "--every", "100ms", "--format", "jsonl"}),
        configured);

    const std::string first = recordWith(poll, "\"outcome\":");
    EXPECT_NE(first.find("\"port\":\"COM-2 (" + meter +
                         ")\",\"address\":\"1\","
                         "\"outcome\":\"values read\""),
              std::string::npos)
        << first;
    assign(silent);
    const std::string moved = recordWith(poll, "\"port\":\"COM-2 (" + silent + ")\"");
    EXPECT_NE(moved.find("\"outcome\":\"no reply\""), std::string::npos) << moved;
    ASSERT_EQ(::kill(poll.Pid(), SIGTERM), 0);
    EXPECT_EQ(poll.Wait(), 0) << poll.ErrorText();
    // The log of the failed reads names the device too.
    EXPECT_NE(poll.ErrorText().find(" COM-2 (" + silent + ") address 1: no reply"),
              std::string::npos)
        << poll.ErrorText();
}

// node_exporter may read the file at any moment: every snapshot taken while the poll writes
// is a whole file, and promtool accepts what it holds.
TEST(PollCliTest, PrometheusFileIsReplacedWholeAndPassesPromtool) {
    if (RunToEnd({"sh", "-c", "command -v promtool"}).status != 0) {
        GTEST_SKIP() << "promtool (Debian package prometheus) is not installed";
    }
    const test::SimProcess sim;
    const TempFolder folder;
    const std::string prom = folder / "vr52.prom";
    ChildProcess poll(Poll({"--device", sim.DevicePath(), "--address", "1", "--every", "50ms",
                            "--count", "40", "--format", "prometheus", "--output", prom}),
                      {"LC_ALL=C"});

    const std::string lastLine =
        "vr52_last_read_timestamp_seconds{port=\"" + sim.DevicePath() + "\",address=\"1\"} ";
    int snapshots = 0;
    std::optional<int> status;
    for (int guard = 0; !status; ++guard) {
        ASSERT_LT(guard, 1'000'000) << "the poll has not ended";
        std::ifstream in(prom, std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            const std::string snapshot = text.str();
            const std::size_t last = snapshot.rfind(lastLine);
            ASSERT_NE(last, std::string::npos) << snapshot;
            ASSERT_TRUE(snapshot.ends_with("\n")) << snapshot;
            ASSERT_EQ(snapshot.find('\n', last), snapshot.size() - 1) << snapshot;
            ++snapshots;
        }
        status = poll.WaitFor(1ms);
    }
    EXPECT_EQ(*status, 0) << poll.ErrorText();
    EXPECT_GT(snapshots, 0);

    const Finished promtool = RunToEnd({"sh", "-c", "promtool check metrics < \"$0\"", prom});
    EXPECT_EQ(promtool.status, 0) << promtool.out << promtool.err << ReadFile(prom);
    const std::string final = ReadFile(prom);
    EXPECT_NE(final.find("vr52_read_success{port=\"" + sim.DevicePath() + "\",address=\"1\"} 1\n"),
              std::string::npos)
        << final;
    EXPECT_NE(final.find("vr52_flow_rate{port=\"" + sim.DevicePath() +
                         "\",address=\"1\"} "
                         "0.09999847412109375\n"),
              std::string::npos)
        << final;
    // Only the file itself is left: no temporary file beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"vr52.prom"});
}

// Another user may write in the textfile folder and plant something where the file's
// temporary file was named before (<file>.tmp-<pid>; the shell's pid is the poll's, since it
// starts the poll in its place): a link to a file that must not change, a file of their own
// that is writable by all. Neither is touched: the file is made afresh, ours, mode 0644.
TEST(PollCliTest, PrometheusFileIsMadeAfreshWhateverANeighbourPlantedBesideIt) {
    const struct {
        const char* name;
        std::string plant;  // shell commands; "$temp" is the old temporary name
    } cases[] = {
        {"a link to another file", "ln -s \"$victim\" \"$temp\""},
        // Owned by nobody where root runs the test.
        {"a file writable by all",
         ": >\"$temp\" && chmod 666 \"$temp\" && { chown nobody \"$temp\" 2>/dev/null || :; }"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const TempFolder folder;
        const std::string prom = folder / "vr52.prom";
        const std::string victim = folder / "victim";
        std::ofstream(victim) << "secret\n";
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
        const Finished run =
            RunToEnd({"sh", "-c",
                      "victim=\"$2\" temp=\"$1.tmp-$$\"; " + row.plant +
                          " || exit 99\n"
                          "exec \"$0\" poll --device /dev/vr52-no-such-port --address 1 --count 1 "
                          "--format prometheus --output \"$1\"",
                      VR52_EXECUTABLE, prom, victim},
                     {"LC_ALL=C"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile(victim), "secret\n");
        struct stat status {};
        ASSERT_EQ(::lstat(prom.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0644u);
        EXPECT_EQ(status.st_uid, ::geteuid());
        EXPECT_NE(ReadFile(prom).find("vr52_read_success{port=\"/dev/vr52-no-such-port\""),
                  std::string::npos);
        // No temporary file of ours is left beside it.
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "vr52.prom" || name == "victim" ||
                        name.starts_with("vr52.prom.tmp-"))
                << name;
        }
    }
}

// A textfile path that is there and no regular file is refused before the first read, with
// status 2 and nothing changed: the rename would put a file in place of a device node, a
// FIFO or the link itself.
TEST(PollCliTest, PrometheusOutputThatIsNoRegularFileIsRefusedBeforeAnyRead) {
    const test::SimProcess sim;
    const TempFolder folder;
    const std::string file = folder / "file.prom";
    std::ofstream(file) << "kept\n";
    const std::string notRegular =
        ": not a regular file; the textfile is replaced whole, which would put a file in its "
        "place\n";
    const std::string link = ": a symbolic link; name the file it leads to\n";
    const struct {
        const char* name;
        std::function<bool(const std::string&)> make;  // false: cannot be made here
        std::string reason;
    } cases[] = {
        {"a FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; },
         notRegular},
        {"a folder", [](const std::string& path) { return fs::create_directory(path); },
         notRegular},
        // A node for /dev/full of the test's own, so that nothing of the system is at stake.
        {"a device node",
         [](const std::string& path) {
             return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
         },
         notRegular},
        {"a link to a device",
         [](const std::string& path) {
             fs::create_symlink("/dev/null", path);
             return true;
         },
         link},
        {"a link to a regular file",
         [&](const std::string& path) {
             fs::create_symlink(file, path);
             return true;
         },
         link},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string output = folder / (std::string(row.name) + ".prom");
        if (!row.make(output)) {
            std::cout << "skipped: " << row.name << " cannot be made by this user\n";
            continue;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(output.c_str(), &before), 0);
        const Finished run =
            RunToEnd(Poll({"--device", sim.DevicePath(), "--address", "1", "--count", "1",
                           "--verbose", "--format", "prometheus", "--output", output}),
                     {"LC_ALL=C"});
        EXPECT_EQ(run.status, 2);
        // Nothing of a read in --verbose's lines: the refusal came first.
        EXPECT_EQ(run.err, "vr52: poll: --output " + output + row.reason);
        struct stat after {};
        ASSERT_EQ(::lstat(output.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    EXPECT_EQ(ReadFile(file), "kept\n");
}

// A poll in `format` to `output` exits 2 before any read, saying `reason` (where kFolder
// stands for `folder`).
void ExpectOutputRefused(const std::string& format, const std::string& output, std::string reason,
                         const fs::path& folder) {
    if (const auto at = reason.find(kFolder); at != std::string::npos) {
        reason.replace(at, kFolder.size(), folder.string());
    }
    const Finished run = RunToEnd(Poll({"--device", "/dev/vr52-no-such-port", "--address", "1",
                                        "--count", "1", "--format", format, "--output", output}),
                                  {"LC_ALL=C"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vr52: poll: --output " + output + ": " + reason);
}
// A record file's path that another user could have changed is refused before any read, with
// status 2 and nothing written: a symbolic link at the file (root would write where the link's
// maker chose), a folder on the way that is not root's or ours, or that others may write
// without the sticky bit (they could put such a link there), a file with another name.
// A victim only root may read stands behind every link.
TEST(PollCliTest, ARecordFileThatAnotherUserCouldRedirectIsRefused) {
    const std::string others =
        ", who could put a file of their choosing in place of ours; write "
        "into a folder of your own or root's\n";
    const struct {
        const char* name;
        std::string output;  // in the test's folder
        std::function<void(const fs::path& folder)> make;
        std::string reason;  // after "vr52: poll: --output <folder>/<output>: "
        bool prometheusToo;  // the textfile refuses it as well
    } cases[] = {
        {"a link to a file of root's", "poll.out",
         [](const fs::path& folder) { fs::create_symlink(folder / "victim", folder / "poll.out"); },
         "a symbolic link; name the file it leads to\n", true},
        {"a link to nowhere yet", "poll.out",
         [](const fs::path& folder) { fs::create_symlink(folder / "gone", folder / "poll.out"); },
         "a symbolic link; name the file it leads to\n", true},
        {"a folder that all may write", "open/poll.out",
         [](const fs::path& folder) {
             fs::create_directory(folder / "open");
             fs::permissions(folder / "open", fs::perms::all);
         },
         "the folder " + kFolder +
             "/open may be written by all (mode 0777, without "
             "the sticky bit)" +
             others,
         true},
        {"a folder that its group may write, above the file's", "shared/below/poll.out",
         [](const fs::path& folder) {
             fs::create_directories(folder / "shared" / "below");
             fs::permissions(folder / "shared", fs::perms::owner_all | fs::perms::group_all);
         },
         "the folder " + kFolder +
             "/shared may be written by its group (mode 0770, "
             "without the sticky bit)" +
             others,
         false},
        {"a file with a second name", "poll.out",
         [](const fs::path& folder) {
             fs::create_hard_link(folder / "victim", folder / "poll.out");
         },
         "the file has other names (hard links); name a file of its own\n", false},
    };
    for (const auto& row : cases) {
        for (const std::string format : {"csv", "jsonl", "prometheus"}) {
            if (format == "prometheus" && !row.prometheusToo) continue;
            SCOPED_TRACE(std::string(row.name) + ", " + format);
            const TempFolder folder;
            const std::string victim = folder / "victim";
            std::ofstream(victim) << "secret\n";
            fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
            row.make(folder.Path());
            const std::string output = folder / row.output;
            ExpectOutputRefused(format, output, row.reason, folder.Path());
            EXPECT_EQ(ReadFile(victim), "secret\n");
            EXPECT_EQ(fs::status(victim).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write);
            // Nothing made anywhere: no records, no temporary file.
            for (const auto& entry : fs::recursive_directory_iterator(folder.Path())) {
                const std::string name = entry.path().filename().string();
                EXPECT_TRUE(name == "victim" || name == "open" || name == "shared" ||
                            name == "below" || entry.is_symlink() || name == "poll.out")
                    << entry.path();
            }
        }
    }
}

// Another user: a folder or a link of `nobody`'s on the way, or the file itself theirs, is
// refused as above; the textfile, which is replaced by a rename in its held folder, refuses
// the same folder and link. Only root can make them.
TEST(PollCliTest, AFolderOrLinkOfAnotherUserOnTheWayIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user (nobody)";
    constexpr uid_t kNobody = 65534;
    const std::string others =
        ", who could put a file of their choosing in place of ours; write "
        "into a folder of your own or root's\n";
    const struct {
        const char* name;
        std::string output;
        std::function<void(const fs::path& folder)> make;
        std::string reason;
        bool prometheusToo;
    } cases[] = {
        {"the file's folder", "theirs/poll.out",
         [](const fs::path& folder) {
             fs::create_directory(folder / "theirs");
             ASSERT_EQ(::chown((folder / "theirs").c_str(), kNobody, kNobody), 0);
         },
         "the folder " + kFolder + "/theirs belongs to another user (uid 65534)" + others, true},
        {"a folder above it", "theirs/ours/poll.out",
         [](const fs::path& folder) {
             fs::create_directories(folder / "theirs" / "ours");
             ASSERT_EQ(::chown((folder / "theirs").c_str(), kNobody, kNobody), 0);
         },
         "the folder " + kFolder + "/theirs belongs to another user (uid 65534)" + others, false},
        // In a folder with the sticky bit (as /tmp) anyone may make a link of their own.
        {"their link to a folder of root's, in a sticky folder", "sticky/redirect/poll.out",
         [](const fs::path& folder) {
             fs::create_directories(folder / "sticky");
             fs::create_directories(folder / "ours");
             fs::permissions(folder / "sticky", fs::perms::all | fs::perms::sticky_bit);
             fs::create_directory_symlink(folder / "ours", folder / "sticky" / "redirect");
             ASSERT_EQ(::lchown((folder / "sticky" / "redirect").c_str(), kNobody, kNobody), 0);
         },
         "the folder " + kFolder +
             "/sticky/redirect is a symbolic link of another user (uid 65534); name the folder it "
             "leads to\n",
         true},
        {"their file, in a sticky folder", "sticky/poll.out",
         [](const fs::path& folder) {
             fs::create_directories(folder / "sticky");
             fs::permissions(folder / "sticky", fs::perms::all | fs::perms::sticky_bit);
             std::ofstream(folder / "sticky" / "poll.out") << "theirs\n";
             ASSERT_EQ(::chown((folder / "sticky" / "poll.out").c_str(), kNobody, kNobody), 0);
         },
         "belongs to another user (uid 65534); name a file of your own or root's\n", false},
    };
    for (const auto& row : cases) {
        for (const std::string format : {"csv", "jsonl", "prometheus"}) {
            if (format == "prometheus" && !row.prometheusToo) continue;
            SCOPED_TRACE(std::string(row.name) + ", " + format);
            const TempFolder folder;
            row.make(folder.Path());
            const std::string output = folder / row.output;
            ExpectOutputRefused(format, output, row.reason, folder.Path());
            EXPECT_FALSE(fs::exists(folder.Path() / "ours" / "poll.out"));
            if (fs::exists(output)) {
                EXPECT_EQ(ReadFile(output), "theirs\n");
            }
        }
    }
}

// What is safe is written: a folder with the sticky bit, the textfile's own folder that its
// group may write (the collector's, as the README sets it up), a link on the way made by the
// caller, which is followed.
TEST(PollCliTest, SafeFoldersAndOurOwnLinksOnTheWayAreWritten) {
    const struct {
        const char* name;
        std::string output;
        std::function<void(const fs::path& folder)> make;
        std::string format;
    } cases[] = {
        {"a sticky folder all may write", "sticky/poll.csv",
         [](const fs::path& folder) {
             fs::create_directory(folder / "sticky");
             fs::permissions(folder / "sticky", fs::perms::all | fs::perms::sticky_bit);
         },
         "csv"},
        {"the textfile's folder, its group's", "group/vr52.prom",
         [](const fs::path& folder) {
             fs::create_directory(folder / "group");
             fs::permissions(folder / "group", fs::perms::owner_all | fs::perms::group_all);
         },
         "prometheus"},
        {"our link to our folder", "link/poll.jsonl",
         [](const fs::path& folder) {
             fs::create_directory(folder / "real");
             fs::create_directory_symlink("real", folder / "link");
         },
         "jsonl"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const TempFolder folder;
        row.make(folder.Path());
        const std::string output = folder / row.output;
        const Finished run =
            RunToEnd(Poll({"--device", "/dev/vr52-no-such-port", "--address", "1", "--count", "1",
                           "--format", row.format, "--output", output}),
                     {"LC_ALL=C"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(ReadFile(output).find("/dev/vr52-no-such-port"), std::string::npos)
            << ReadFile(output);
    }
}

// The records of one poll of the missing port into a new file: its lines, each with its end.
std::vector<std::string> FreshRecordLines(const std::string& format, const std::string& lineEnd) {
    const TempFolder folder;
    const std::string file = folder / "fresh";
    const Finished run = RunToEnd(Poll({"--device", "/dev/vr52-no-such-port", "--address", "1",
                                        "--count", "1", "--format", format, "--output", file}),
                                  {"LC_ALL=C"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    const std::string text = ReadFile(file);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find(lineEnd, at);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end + lineEnd.size() - at));
        at = end + lineEnd.size();
    }
    return lines;
}

// An --output file of records that is there is appended to, as loggers do: a re-run or a
// restarted service keeps the readings before. A CSV file must begin with this poll's header
// (an empty one is given it), a JSON lines file with a record; anything else is refused with
// status 2 and left as it was. A last line cut short by a crash is ended first, so that the
// next record is a line of its own. --replace starts the file anew.
TEST(PollCliTest, AnOutputFileThatIsThereIsAppendedToOrReplaced) {
    // This poll's own header and records, whatever its columns are named.
    const std::vector<std::string> csv = FreshRecordLines("csv", "\r\n");
    const std::vector<std::string> jsonl = FreshRecordLines("jsonl", "\n");
    ASSERT_EQ(csv.size(), 2u);
    ASSERT_EQ(jsonl.size(), 1u);
    const std::string& header = csv[0];
    const std::string& csvRecord = csv[1];
    const std::string& jsonRecord = jsonl[0];
    const std::string otherCsv = "when,meter,reading\r\n2026-01-01,7,12.5\r\n";
    const std::string refusedTail =
        " (another program's file, or other columns); name another "
        "file, or give --replace to start it anew\n";
    const std::string cutNote =
        ": its last line was cut short (a crash?); the records go on "
        "from a new line\n";
    const struct {
        const char* name;
        std::string format;
        std::optional<std::string> before;  // nullopt: no file
        std::vector<std::string> more;      // further options
        int status;
        std::string err;   // after "vr52: poll: --output <path>"; "" for none
        std::string kept;  // what the file begins with afterwards: one new record follows
    } rows[] = {
        {"csv, a new file", "csv", std::nullopt, {}, 0, "", header},
        {"csv, records before", "csv", header + csvRecord, {}, 0, "", header + csvRecord},
        {"csv, an empty file gets the header", "csv", "", {}, 0, "", header},
        {"csv, another program's file",
         "csv",
         otherCsv,
         {},
         2,
         ": its first line is not the header of these records" + refusedTail,
         ""},
        {"csv, other columns (--texts)",
         "csv",
         header + csvRecord,
         {"--texts"},
         2,
         ": its first line is not the header of these records" + refusedTail,
         ""},
        {"csv, only a part of a header",
         "csv",
         header.substr(0, 12),
         {},
         2,
         ": its first line is not the header of these records" + refusedTail,
         ""},
        {"csv, a last line cut short",
         "csv",
         header + csvRecord.substr(0, 20),
         {},
         0,
         cutNote,
         header + csvRecord.substr(0, 20) + "\r\n"},
        {"csv, --replace", "csv", otherCsv, {"--replace"}, 0, "", header},
        {"jsonl, records before", "jsonl", jsonRecord, {}, 0, "", jsonRecord},
        {"jsonl, an empty file", "jsonl", "", {}, 0, "", ""},
        {"jsonl, another program's file",
         "jsonl",
         otherCsv,
         {},
         2,
         ": it does not begin with a record of these" + refusedTail,
         ""},
        {"jsonl, a last line cut short",
         "jsonl",
         jsonRecord + jsonRecord.substr(0, 30),
         {},
         0,
         cutNote,
         jsonRecord + jsonRecord.substr(0, 30) + "\n"},
        {"jsonl, --replace", "jsonl", otherCsv, {"--replace"}, 0, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TempFolder folder;
        const std::string file = folder / "records";
        if (row.before) std::ofstream(file, std::ios::binary) << *row.before;
        std::vector<std::string> arguments = {"--device",  "/dev/vr52-no-such-port",
                                              "--address", "1",
                                              "--count",   "1",
                                              "--format",  row.format,
                                              "--output",  file};
        arguments.insert(arguments.end(), row.more.begin(), row.more.end());
        const Finished run = RunToEnd(Poll(arguments), {"LC_ALL=C"});
        EXPECT_EQ(run.status, row.status) << run.err;
        const std::string err = SplitReadLog(run.err, "/dev/vr52-no-such-port").first;
        EXPECT_EQ(err, row.err.empty() ? "" : "vr52: poll: --output " + file + row.err);
        const std::string after = ReadFile(file);
        if (row.status != 0) {
            EXPECT_EQ(after, *row.before) << "a refused file is left as it was";
            continue;
        }
        if (!after.starts_with(row.kept)) {
            ADD_FAILURE() << "the records before are not kept: " << after;
            continue;
        }
        // Then the one new record, a line of its own.
        const std::string added = after.substr(row.kept.size());
        const std::string& fresh = row.format == "csv" ? csvRecord : jsonRecord;
        const std::string lineEnd = row.format == "csv" ? "\r\n" : "\n";
        EXPECT_TRUE(added.ends_with(lineEnd)) << added;
        EXPECT_EQ(added.find(lineEnd), added.size() - lineEnd.size()) << added;
        // The same record but for its time.
        const std::size_t timeEnd = row.format == "csv" ? 24 : 40;
        EXPECT_EQ(added.substr(timeEnd), fresh.substr(timeEnd)) << added;
    }
}

// The textfile is replaced after every read, and standard output holds nothing to keep.
TEST(PollCliTest, ReplaceIsForAFileOfRecords) {
    const TempFolder folder;
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{"--format", "prometheus", "--output", folder / "vr52.prom"},
          std::vector<std::string>{"--format", "csv"}}) {
        std::vector<std::string> arguments = {
            "--device", "/dev/vr52-no-such-port", "--address", "1", "--count", "1", "--replace"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const Finished run = RunToEnd(Poll(arguments), {"LC_ALL=C"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "vr52: poll: --replace is for an --output file of csv or jsonl\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(folder / "vr52.prom"));
}

// Whether this user may mount a tmpfs in a mount namespace of its own (root may).
bool CanMountInOwnNamespace() {
    return ::geteuid() == 0 &&
           RunToEnd({"unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=4k vr52-full /mnt"})
                   .status == 0;
}

// A full disk, and a file size limit the poll cannot pass: the record that did not fit is cut
// off again, the file holds whole records only, and the poll ends with the documented write
// error and 5.
TEST(PollCliTest, AFullDiskLeavesOnlyWholeRecords) {
    constexpr char kCheckWhole[] = R"(
import csv, json, sys
path, kind = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
assert data, 'empty'
if kind == 'csv':
    assert data.endswith(b'\r\n'), data[-60:]
    rows = list(csv.reader(data.decode('utf-8').splitlines()))
    assert len(rows) >= 2 and all(len(r) == len(rows[0]) for r in rows), rows
else:
    assert data.endswith(b'\n'), data[-60:]
    rows = [json.loads(line) for line in data.decode('utf-8').splitlines()]
    assert rows and all(r['outcome'] == 'cannot open' for r in rows), rows
print(len(rows))
)";
    // $0 vr52, $1 the format, $2 the test's folder; the records end up in $2/poll.<format>.
    const std::string poll =
        "\"$0\" poll --device /dev/vr52-no-such-port --address 1 --every 1ms --count 1000 "
        "--format \"$1\" --output";
    const struct {
        const char* name;
        bool possible;
        std::string script;
        std::string written;  // where the poll writes, in $2
        std::string reason;
        std::uintmax_t room;
    } cases[] = {
        // 2 blocks of 512 bytes: a few records fit. SIGXFSZ ignored: the write fails instead.
        {"a file size limit", true,
         "ulimit -f 2 && trap '' XFSZ || exit 99\n" + poll + " \"$2/poll.$1\"", "poll.",
         "File too large", 1024},
        // One page of tmpfs, in a mount namespace of the test's own, gone with it: the file
        // is copied out before.
        {"a full disk", CanMountInOwnNamespace(),
         "exec unshare -m sh -c 'mount -t tmpfs -o size=4k vr52-full \"$2/disk\" || exit 99\n" +
             poll +
             " \"$2/disk/poll.$1\"; status=$?; cp \"$2/disk/poll.$1\" \"$2/poll.$1\"; exit "
             "$status' "
             "\"$0\" \"$1\" \"$2\"",
         "disk/poll.", "No space left on device", 4096},
    };
    for (const auto& row : cases) {
        if (!row.possible) {
            std::cout << "skipped: " << row.name
                      << ": needs root and unshare to mount a small tmpfs of its own\n";
            continue;
        }
        for (const std::string format : {"csv", "jsonl"}) {
            SCOPED_TRACE(std::string(row.name) + ", " + format);
            const TempFolder folder;
            fs::create_directory(folder / "disk");
            const Finished run =
                RunToEnd({"sh", "-c", row.script, VR52_EXECUTABLE, format, folder.Path().string()},
                         {"LC_ALL=C"});
            EXPECT_EQ(run.status, 5);
            EXPECT_EQ(SplitReadLog(run.err, "/dev/vr52-no-such-port").first,
                      "vr52: poll: write error: " + (folder / (row.written + format)) + ": " +
                          row.reason + "\n");
            const std::string output = folder / ("poll." + format);
            EXPECT_LE(fs::file_size(output), row.room);
            const Finished check = RunToEnd({"python3", "-c", kCheckWhole, output, format});
            EXPECT_EQ(check.status, 0) << check.err;
        }
    }
}

// A device path that is not UTF-8: the JSON lines stay JSON and the textfile stays UTF-8 for
// strict parsers, the path's bad byte given as U+FFFD.
TEST(PollCliTest, ADevicePathThatIsNotUtf8KeepsTheRecordsValid) {
    const TempFolder folder;
    const std::string device = folder / "meter\xFF";
    const std::string shown = folder / "meter\xEF\xBF\xBD";
    constexpr char kCheck[] = R"(
import json, sys
path, kind, shown = sys.argv[1], sys.argv[2], sys.argv[3].encode('utf-8', 'surrogateescape')
text = open(path, encoding='utf-8', errors='strict').read()
shown = shown.decode('utf-8')
if kind == 'jsonl':
    ports = [json.loads(line)['port'] for line in text.splitlines()]
    assert ports == [shown, shown], ports
else:
    assert 'vr52_read_success{port="%s",address="1"} 0\n' % shown in text, text
print('ok')
)";
    for (const std::string format : {"jsonl", "prometheus"}) {
        SCOPED_TRACE(format);
        const std::string output = folder / ("poll." + format);
        const Finished run =
            RunToEnd(Poll({"--device", device, "--address", "1", "--count", "2", "--every", "10ms",
                           "--format", format, "--output", output}),
                     {"LC_ALL=C"});
        EXPECT_EQ(run.status, 0) << run.err;
        const Finished check = RunToEnd({"python3", "-c", kCheck, output, format, shown});
        EXPECT_EQ(check.status, 0) << check.err << ReadFile(output);
        EXPECT_EQ(check.out, "ok\n");
        if (format == "prometheus" && RunToEnd({"sh", "-c", "command -v promtool"}).status == 0) {
            const Finished promtool =
                RunToEnd({"sh", "-c", "promtool check metrics < \"$0\"", output});
            EXPECT_EQ(promtool.status, 0) << promtool.out << promtool.err;
        }
    }
}

// An empty --device would name no device at every read: refused at once by every command
// that reads.
TEST(PollCliTest, AnEmptyDeviceIsRefusedByEveryReadingCommand) {
    const std::vector<std::vector<std::string>> commands = {
        {"read", "--device", "", "--address", "1"},
        {"scan", "--device", ""},
        // Counted: without the refusal it would record failed reads for ever.
        {"poll", "--device", "", "--address", "1", "--count", "1"},
    };
    for (std::vector<std::string> arguments : commands) {
        const std::string command = arguments.front();
        SCOPED_TRACE(command);
        arguments.insert(arguments.begin(), VR52_EXECUTABLE);
        const Finished run = RunToEnd(arguments, {"LC_ALL=C"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "vr52: " + command + ": --device: the path is empty\n");
        EXPECT_EQ(run.out, "");
    }
}

// Ctrl+C and SIGTERM during a read: the read under way is abandoned and not recorded, so every
// record is a whole read; the file is complete, the port is closed and its lock file gone, and
// the status is 0.
TEST(PollCliTest, StopSignalDuringAReadLeavesOnlyWholeRecordsAndExitsZero) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Each reply comes 400 ms after its request: a read is under way when the signal comes.
        const test::SimProcess sim({"--delay", "400"});
        const TempFolder folder;
        const std::string csv = folder / "poll.csv";
        ChildProcess poll(Poll({"--device", sim.DevicePath(), "--address", "1", "--every", "100ms",
                                "--format", "csv", "--output", csv, "--verbose"}),
                          {"LC_ALL=C"});
        // The second request has been sent: the first record is written, the second read runs.
        const std::size_t first = poll.ErrorText().size();
        ASSERT_TRUE(poll.WaitForError("sent 8 bytes", first));
        const std::size_t second = poll.ErrorText().find("sent 8 bytes", first) + 1;
        ASSERT_TRUE(poll.WaitForError("sent 8 bytes", second)) << poll.ErrorText();
        ASSERT_EQ(::kill(poll.Pid(), signal), 0);
        EXPECT_EQ(poll.Wait(), 0) << poll.ErrorText();

        const std::string text = ReadFile(csv);
        EXPECT_TRUE(text.ends_with("\r\n")) << text;
        // As many records as replies received, all of them whole reads: the read under way is
        // no record.
        std::size_t received = 0;
        const std::string err = poll.ErrorText();
        for (std::size_t at = err.find("received 25 bytes"); at != std::string::npos;
             at = err.find("received 25 bytes", at + 1)) {
            ++received;
        }
        // The first read's at least; the second was cut short, unless its reply beat the signal.
        EXPECT_GE(received, 1u) << err;
        const Finished check = RunToEnd(
            {"python3", "-c",
             "import csv,sys\n"
             "rows=list(csv.DictReader(open(sys.argv[1],newline='')))\n"
             "assert all(r['outcome']=='values read' and r['frequency']=='50' for r in rows),rows\n"
             "print(len(rows))",
             csv});
        EXPECT_EQ(check.status, 0) << check.err << text;
        EXPECT_EQ(check.out, std::to_string(received) + "\n") << text;
        const std::string lock = SerialLockFilePath(fs::canonical(sim.DevicePath()).string());
        EXPECT_FALSE(lock.empty() || fs::exists(lock)) << lock;
    }
}

// A stop signal ends the wait under way at once, whatever the timeout: with the largest one and
// a silent device, a poll that waited for the read to end would run into the test's bound.
TEST(PollCliTest, StopSignalEndsTheWaitUnderWayWhateverTheTimeout) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const test::SimProcess sim({"--silent"});
        const TempFolder folder;
        const std::string csv = folder / "poll.csv";
        ChildProcess poll(Poll({"--device", sim.DevicePath(), "--address", "1", "--format", "csv",
                                "--output", csv, "--timeout", "600000"}),
                          {"LC_ALL=C"});
        ASSERT_TRUE(sim.WaitForLog("request 01 03 01 04")) << sim.Log();
        ASSERT_EQ(::kill(poll.Pid(), signal), 0);

        EXPECT_EQ(poll.Wait(), 0) << poll.ErrorText();
        // The header alone: the read cut short is no record.
        const std::string text = ReadFile(csv);
        EXPECT_EQ(text.find("\r\n"), text.size() - 2) << text;
        EXPECT_TRUE(text.starts_with("timestamp,")) << text;
        const std::string lock = SerialLockFilePath(fs::canonical(sim.DevicePath()).string());
        EXPECT_FALSE(lock.empty() || fs::exists(lock)) << lock;
    }
}

}  // namespace
}  // namespace vr52::test
