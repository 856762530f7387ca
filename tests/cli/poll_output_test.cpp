// The records of `vr52 poll` in each format, from replies whose values are known: the exact
// numbers, INF and NAN beside them, the fields at and after an invalid value left out, and the
// quoting that keeps a CSV row one row.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "live_table.h"
#include "poll_format_texts.h"
#include "poll_log.h"
#include "poll_record.h"
#include "protocol/read_reply.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;

// 2026-12-14T12:00:00.123Z: 1797249600 s after the epoch (Python's calendar.timegm).
const auto kTime = std::chrono::system_clock::time_point(1797249600123ms);

ReadReply WorkedReply() {
    ReadReply reply{};
    std::copy(test::kWorkedReply.begin(), test::kWorkedReply.end(), reply.begin());
    return reply;
}

LineRead WorkedRead() {
    LineRead read;
    read.end = LineReadEnd::ValuesRead;
    read.report.reading = DecodeReading(WorkedReply());
    read.report.accepted = true;
    for (std::size_t i = 0; i < kReadingFields.size(); ++i) {
        read.report.fields.emplace_back(kReadingFields[i], test::kWorkedTexts[i]);
    }
    return read;
}

// The worked example with flow rate +INF (00 00 FF), temperature a quiet NaN (00 40 FF),
// pressure -0 (00 80 00) and a signalling NaN in frequency (01 00 FF): an invalid value, so
// the window showed the first five texts only.
LineRead SpecialRead() {
    LineRead read = WorkedRead();
    ReadReply reply = WorkedReply();
    reply[12] = 0x00, reply[11] = 0x00, reply[14] = 0xFF;  // Float24 bytes 0, 1, 2
    reply[13] = 0x00, reply[16] = 0x40, reply[15] = 0xFF;
    reply[18] = 0x00, reply[17] = 0x80, reply[20] = 0x00;
    reply[19] = 0x01, reply[22] = 0x00, reply[21] = 0xFF;
    // The read decodes up to the invalid frequency.
    read.report.reading = {};
    for (std::size_t i = 0; i < 5; ++i) DecodeField(reply, kReadingFields[i], read.report.reading);
    read.end = LineReadEnd::InvalidValue;
    read.report.fields = {{ReadingField::Time, "4660:59"},
                          {ReadingField::Volume, "123456"},
                          {ReadingField::FlowRate, "INF"},
                          {ReadingField::Temperature, "NAN"},
                          {ReadingField::Pressure, "0,000"}};
    read.report.error = "Invalid floating point operation";
    return read;
}

LineRead NoReplyRead() {
    LineRead read;
    read.end = LineReadEnd::NoReply;
    read.report.hasAcceptance = false;
    read.report.error = "Прибор не ответил (получено байт: 0 из 25)";
    return read;
}

TEST(PollRecordTest, IsoUtcTimestampWithMilliseconds) {
    EXPECT_EQ(IsoUtcText(kTime), "2026-12-14T12:00:00.123Z");
    // A leap day's last second, its last millisecond: 951868799 s after the epoch.
    EXPECT_EQ(IsoUtcText(std::chrono::system_clock::time_point(951868799999ms)),
              "2000-02-29T23:59:59.999Z");
    EXPECT_EQ(IsoUtcText(std::chrono::system_clock::time_point(0ms)), "1970-01-01T00:00:00.000Z");
}

TEST(PollCsvTest, FieldsQuotedOnlyWhenTheyNeedIt) {
    struct Row {
        const char* text;
        const char* field;
    };
    const Row rows[] = {
        {"", ""},
        {"plain", "plain"},
        {"0,100", "\"0,100\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"Прибор не ответил", "Прибор не ответил"},
        {" spaced ", " spaced "},  // spaces are data in RFC 4180
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(CsvField(row.text), row.field);
    }
}

TEST(PollCsvTest, HeaderAndRowsByOutcome) {
    EXPECT_EQ(PollCsvHeader(false),
              "timestamp,port,address,outcome,lateMs,timeMajor,timeMinor,volume,flowRate,"
              "temperature,pressure,frequency,error\r\n");
    EXPECT_EQ(PollCsvHeader(true),
              "timestamp,port,address,outcome,lateMs,timeMajor,timeMinor,volume,flowRate,"
              "temperature,pressure,frequency,timeText,volumeText,flowRateText,temperatureText,"
              "pressureText,frequencyText,error\r\n");

    EXPECT_EQ(
        PollCsvRow(MakePollRecord(WorkedRead(), kTime, 0ms, "/dev/ttyUSB0", "1"), false),
        "2026-12-14T12:00:00.123Z,/dev/ttyUSB0,1,values read,0,4660,59,123456,0.09999847412109375,"
        "-20.25,1.5,50,\r\n");
    EXPECT_EQ(
        PollCsvRow(MakePollRecord(SpecialRead(), kTime, 40ms, "by-id/\"meter\",1", "$01"), true),
        "2026-12-14T12:00:00.123Z,\"by-id/\"\"meter\"\",1\",$01,invalid value,40,4660,59,"
        "123456,INF,NAN,-0,,4660:59,123456,INF,NAN,\"0,000\",,"
        "Invalid floating point operation\r\n");
    EXPECT_EQ(
        PollCsvRow(MakePollRecord(NoReplyRead(), kTime, 0ms, "COM-1 (/dev/ttyUSB0)", "7"), false),
        "2026-12-14T12:00:00.123Z,COM-1 (/dev/ttyUSB0),7,no reply,0,,,,,,,,"
        "Прибор не ответил (получено байт: 0 из 25)\r\n");
}

TEST(PollJsonlTest, ValuesAsNumbersNullBesideTheTextOfInfAndNan) {
    EXPECT_EQ(
        PollJsonLine(MakePollRecord(WorkedRead(), kTime, 0ms, "/dev/ttyUSB0", "1"), false),
        "{\"timestamp\":\"2026-12-14T12:00:00.123Z\",\"port\":\"/dev/ttyUSB0\","
        "\"address\":\"1\",\"outcome\":\"values read\",\"lateMs\":0,\"values\":{"
        "\"timeMajor\":4660,\"timeMinor\":59,\"volume\":123456,\"flowRate\":0.09999847412109375,"
        "\"temperature\":-20.25,\"pressure\":1.5,\"frequency\":50},\"accepted\":true}\n");
    EXPECT_EQ(PollJsonLine(MakePollRecord(SpecialRead(), kTime, 40ms, "by-id/\"m\"", "1"), true),
              "{\"timestamp\":\"2026-12-14T12:00:00.123Z\",\"port\":\"by-id/\\\"m\\\"\","
              "\"address\":\"1\",\"outcome\":\"invalid value\",\"lateMs\":40,\"values\":{"
              "\"timeMajor\":4660,\"timeMinor\":59,\"volume\":123456,\"flowRate\":null,"
              "\"flowRateText\":\"INF\",\"temperature\":null,\"temperatureText\":\"NAN\","
              "\"pressure\":-0.0,\"frequency\":null},\"accepted\":true,\"time\":\"4660:59\","
              "\"volume\":\"123456\",\"flowRate\":\"INF\",\"temperature\":\"NAN\","
              "\"pressure\":\"0,000\",\"error\":\"Invalid floating point operation\"}\n");
    EXPECT_EQ(PollJsonLine(MakePollRecord(NoReplyRead(), kTime, 0ms, "/dev/ttyUSB0", "1"), true),
              "{\"timestamp\":\"2026-12-14T12:00:00.123Z\",\"port\":\"/dev/ttyUSB0\","
              "\"address\":\"1\",\"outcome\":\"no reply\",\"lateMs\":0,\"values\":{"
              "\"timeMajor\":null,\"timeMinor\":null,\"volume\":null,\"flowRate\":null,"
              "\"temperature\":null,\"pressure\":null,\"frequency\":null},"
              "\"error\":\"Прибор не ответил (получено байт: 0 из 25)\"}\n");
}

std::vector<PrometheusMeter> Meters(std::vector<PrometheusMeter> meters) {
    return meters;
}

bool Has(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos;
}

TEST(PrometheusTextTest, GaugesOfTheLastReadAndTheErrorCount) {
    const std::string labels = "{port=\"by-id/\\\"m\\\"\\\\x\",address=\"$01\"}";
    const std::string special = PrometheusText(
        Meters({{MakePollRecord(SpecialRead(), kTime, 0ms, "by-id/\"m\"\\x", "$01"), 3}}));
    // The counter's two parts as the meter sends them, each its own gauge: no unit is made up.
    EXPECT_TRUE(Has(special, "vr52_operating_time_major" + labels + " 4660")) << special;
    EXPECT_TRUE(Has(special, "vr52_operating_time_minor" + labels + " 59")) << special;
    EXPECT_TRUE(Has(special,
                    "# HELP vr52_operating_time_minor Operating time counter: the part "
                    "after the colon (0 to 255), as the meter sends it."))
        << special;
    EXPECT_EQ(special.find("vr52_operating_time_seconds"), std::string::npos) << special;
    EXPECT_TRUE(Has(special, "vr52_volume" + labels + " 123456")) << special;
    EXPECT_TRUE(Has(special, "vr52_flow_rate" + labels + " +Inf")) << special;
    EXPECT_TRUE(Has(special, "vr52_temperature" + labels + " NaN")) << special;
    EXPECT_TRUE(Has(special, "vr52_pressure" + labels + " -0")) << special;
    EXPECT_TRUE(Has(special, "# TYPE vr52_frequency gauge")) << special;
    EXPECT_EQ(special.find("vr52_frequency{"), std::string::npos) << "no value, no sample";
    EXPECT_TRUE(Has(special, "vr52_read_success" + labels + " 0")) << special;
    EXPECT_TRUE(Has(special, "# TYPE vr52_read_errors_total counter")) << special;
    EXPECT_TRUE(Has(special, "vr52_read_errors_total" + labels + " 3")) << special;
    EXPECT_TRUE(Has(special, "vr52_last_read_timestamp_seconds" + labels + " 1797249600.123"))
        << special;

    const std::string worked = PrometheusText(
        Meters({{MakePollRecord(WorkedRead(), kTime, 0ms, "/dev/ttyUSB0", "1"), 0}}));
    EXPECT_TRUE(
        Has(worked, "vr52_flow_rate{port=\"/dev/ttyUSB0\",address=\"1\"} 0.09999847412109375"));
    EXPECT_TRUE(Has(worked, "vr52_read_success{port=\"/dev/ttyUSB0\",address=\"1\"} 1"));
}

// Several meters of one bus in one file: each metric's # HELP and # TYPE once, then a sample
// for each meter that has one, told apart by the address label; the counts are per meter.
TEST(PrometheusTextTest, SeveralMetersShareEachMetricsHeader) {
    const std::string text = PrometheusText(
        Meters({{MakePollRecord(WorkedRead(), kTime, 0ms, "COM-1 (/dev/ttyUSB0)", "7"), 0},
                {MakePollRecord(NoReplyRead(), kTime, 0ms, "COM-1 (/dev/ttyUSB0)", "20"), 4}}));
    const std::string port = "{port=\"COM-1 (/dev/ttyUSB0)\",address=";
    const std::string expectedSuccess =
        "# HELP vr52_read_success 1 when the last read gave all "
        "six values, 0 when it failed.\n"
        "# TYPE vr52_read_success gauge\n"
        "vr52_read_success" +
        port +
        "\"7\"} 1\n"
        "vr52_read_success" +
        port + "\"20\"} 0\n";
    EXPECT_NE(text.find(expectedSuccess), std::string::npos) << text;
    EXPECT_TRUE(Has(text, "vr52_read_errors_total" + port + "\"7\"} 0")) << text;
    EXPECT_TRUE(Has(text, "vr52_read_errors_total" + port + "\"20\"} 4")) << text;
    EXPECT_TRUE(Has(text, "vr52_volume" + port + "\"7\"} 123456")) << text;
    EXPECT_EQ(text.find("vr52_volume" + port + "\"20\"}"), std::string::npos) << text;
    std::size_t types = 0;
    for (std::size_t at = text.find("# TYPE vr52_volume "); at != std::string::npos;
         at = text.find("# TYPE vr52_volume ", at + 1)) {
        ++types;
    }
    EXPECT_EQ(types, 1u) << text;
}

// A device path is any bytes: what is not well-formed UTF-8 becomes U+FFFD, the character, in
// JSON (one for each cut-short sequence, as the JSON library gives it) and in the Prometheus
// labels (one for each byte); UTF-8 passes as it is.
TEST(PollJsonlTest, TextThatIsNotUtf8BecomesTheReplacementCharacter) {
    const struct {
        const char* name;
        std::string port;
        std::string json;   // the port as a JSON string's content
        std::string label;  // the port as a Prometheus label value
    } cases[] = {
        {"Cyrillic and a 4-byte character pass", "/dev/счётчик-\xF0\x9F\x94\x8C",
         "/dev/счётчик-\xF0\x9F\x94\x8C", "/dev/счётчик-\xF0\x9F\x94\x8C"},
        {"a Latin-1 byte", "/tmp/x\xFF", "/tmp/x\xEF\xBF\xBD", "/tmp/x\xEF\xBF\xBD"},
        {"a stray continuation byte",
         "a\x80"
         "b",
         "a\xEF\xBF\xBD"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"a sequence cut short at the end", "a\xD0", "a\xEF\xBF\xBD", "a\xEF\xBF\xBD"},
        {"a sequence cut short by ASCII", "\xE2\x82x", "\xEF\xBF\xBDx",
         "\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {"an overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong 3-byte form", "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"quotes and controls still escaped", "\"\x01\xFF\\", "\\\"\\u0001\xEF\xBF\xBD\\\\",
         "\\\"\x01\xEF\xBF\xBD\\\\"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const PollRecord record = MakePollRecord(NoReplyRead(), kTime, 0ms, row.port, "1");
        const std::string line = PollJsonLine(record, false);
        EXPECT_NE(line.find(",\"port\":\"" + row.json + "\","), std::string::npos) << line;
        const std::string text = PrometheusText(Meters({{record, 1}}));
        EXPECT_NE(text.find("vr52_read_success{port=\"" + row.label + "\",address=\"1\"} 0\n"),
                  std::string::npos)
            << text;
    }
}

TEST(LiveTableTest, LastLeastGreatestAndTrendPerField) {
    EXPECT_EQ(Sparkline({1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}), "▁▂▃▄▅▆▇█");
    EXPECT_EQ(Sparkline({5.0, std::nullopt, 5.0}), "▄ ▄");
    EXPECT_EQ(Sparkline({0.0, 10.0, std::nullopt, 5.0}), "▁█ ▅");

    LiveTable table(',');
    table.Add(MakePollRecord(WorkedRead(), kTime, 0ms, "/dev/ttyUSB0", "1"));
    const std::string first = table.Draw();
    EXPECT_EQ(first.find("\x1b["), first.find("\x1b[2K")) << "no cursor movement at first";
    table.Add(MakePollRecord(NoReplyRead(), kTime + 1s, 0ms, "/dev/ttyUSB0", "1"));
    const std::string second = table.Draw();
    // Up over the nine lines drawn before, then each line cleared and drawn again.
    EXPECT_TRUE(second.starts_with("\x1b[9A")) << second;
    EXPECT_NE(second.find("reads 2, failed 1"), std::string::npos) << second;
    EXPECT_NE(second.find("no reply: Прибор не ответил"), std::string::npos) << second;
    // The last read gave nothing: "-" as last, the first read's value as least and greatest,
    // with the regional separator.
    EXPECT_NE(second.find("-            0,100        0,100        ▄ "), std::string::npos)
        << second;
}

// Where the output takes no cursor movement (an old Windows console), every draw is the whole
// table again in plain lines, below the one before.
TEST(LiveTableTest, PlainLinesWithoutCursorMovement) {
    LiveTable moving(',');
    LiveTable plain(',', /*moveCursor=*/false);
    for (LiveTable* table : {&moving, &plain}) {
        table->Add(MakePollRecord(WorkedRead(), kTime, 0ms, "/dev/ttyUSB0", "1"));
    }
    const std::string first = plain.Draw();
    EXPECT_EQ(first.find('\x1b'), std::string::npos) << first;
    EXPECT_EQ(first.find('\r'), std::string::npos) << first;
    // The same lines as the table drawn in place, without the clearing before each.
    std::string cleared = moving.Draw();
    for (std::size_t at; (at = cleared.find("\r\x1b[2K")) != std::string::npos;) {
        cleared.erase(at, 5);
    }
    EXPECT_EQ(first, cleared);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 9);

    plain.Add(MakePollRecord(NoReplyRead(), kTime + 1s, 0ms, "/dev/ttyUSB0", "1"));
    const std::string second = plain.Draw();
    EXPECT_EQ(second.find('\x1b'), std::string::npos) << second;
    EXPECT_NE(second.find("reads 2, failed 1"), std::string::npos) << second;
}

// The sparkline takes what the terminal leaves of a line, and a table taller than the terminal
// is drawn in plain lines: the cursor cannot go back over what scrolled away.
TEST(LiveTableTest, TheTerminalsSizeDecidesTheTrendAndTheRedrawing) {
    const auto bars = [](const std::string& line) {
        return std::count(line.begin(), line.end(), '\xE2');  // each bar starts with E2
    };
    const auto frequencyLine = [](const std::string& table) {
        const std::size_t at = table.find("Частота");
        return table.substr(at, table.find('\n', at) - at);
    };
    // The captions and three columns take 56 characters; a line keeps one column free.
    for (const auto& [width, shown] :
         std::vector<std::pair<std::size_t, long>>{{80, 24}, {100, 44}, {40, 0}}) {
        SCOPED_TRACE(width);
        LiveTable table(LiveTable::Layout{'.', true, width, 0, 1});
        std::string last;
        for (int i = 0; i < 50; ++i) {
            table.Add(MakePollRecord(WorkedRead(), kTime, 0ms, "/dev/ttyUSB0", "1"));
            last = table.Draw();
        }
        EXPECT_EQ(bars(frequencyLine(last)), shown) << last;
    }

    LiveTable tall(LiveTable::Layout{'.', true, 80, 6, 1});
    tall.Add(MakePollRecord(WorkedRead(), kTime, 0ms, "/dev/ttyUSB0", "1"));
    tall.Draw();
    tall.Add(MakePollRecord(WorkedRead(), kTime, 0ms, "/dev/ttyUSB0", "1"));
    const std::string again = tall.Draw();
    EXPECT_EQ(again.find('\x1b'), std::string::npos) << again;
}

// Several meters: the head counts every address of the poll from the first frame on, before
// the later ones were read, and the rows are the meters read so far.
TEST(LiveTableTest, SeveralMetersCountEveryAddressFromTheFirstFrame) {
    struct Case {
        std::size_t addresses;
        std::vector<std::string> read;
        std::string head;
        std::size_t rows;
    };
    const std::vector<Case> cases = {
        {2, {"7"}, "vr52 poll  /dev/ttyUSB0  2 meters  reads 1, failed 0", 1},
        {2, {"7", "20"}, "vr52 poll  /dev/ttyUSB0  2 meters  reads 2, failed 0", 2},
        {3, {"7"}, "vr52 poll  /dev/ttyUSB0  3 meters  reads 1, failed 0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        LiveTable table(LiveTable::Layout{'.', false, 200, 0, c.addresses});
        std::string drawn;
        for (const std::string& address : c.read) {
            table.Add(MakePollRecord(WorkedRead(), kTime, 0ms, "/dev/ttyUSB0", address));
            drawn = table.Draw();
        }
        EXPECT_TRUE(drawn.starts_with(c.head + "\n")) << drawn;
        // The head, the captions, a row per meter read and the status line.
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\n'), static_cast<long>(c.rows + 3))
            << drawn;
    }
}

// A poll's log: the failed reads and the recovery after them, nothing for good reads, and a
// message that would break the line kept on it.
TEST(PollLogTest, FailedReadsAndTheRecoveryOnly) {
    LineRead lost = NoReplyRead();
    lost.end = LineReadEnd::LineLost;
    lost.report.error = "the line went away\nafter 3 bytes";
    const LineRead reads[] = {WorkedRead(), NoReplyRead(), lost,        WorkedRead(),
                              WorkedRead(), SpecialRead(), WorkedRead()};
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    PollLog log(err);
    for (const LineRead& read : reads)
        log.Note(MakePollRecord(read, kTime, 0ms, "/dev/ttyUSB0", "1"));
    std::rewind(err);
    std::string text;
    for (int c; (c = std::fgetc(err)) != EOF;) text += static_cast<char>(c);
    std::fclose(err);
    const std::string start = "vr52: poll: 2026-12-14T12:00:00.123Z /dev/ttyUSB0 address 1: ";
    EXPECT_EQ(text, start + "no reply: Прибор не ответил (получено байт: 0 из 25)\n" + start +
                        "line lost: the line went away after 3 bytes\n" + start +
                        "read again after 2 failed reads\n" + start +
                        "invalid value: Invalid floating point operation\n" + start +
                        "read again after 1 failed read\n");
}

}  // namespace
}  // namespace vr52::test
