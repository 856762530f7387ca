// The numbers every machine format carries, read back by the parsers collectors use (Python's
// float(), json and csv, and promtool for the textfile): for hard Float24 values (subnormals,
// the largest magnitudes, a negative zero, a value just below 0.1, an infinity) each number
// must come back as exactly the value the device sent. The exact values are worked out here,
// in Python, from the three bytes of each Float24 as the meter's documentation lays them out,
// not by our decoder.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "protocol/crc16.h"
#include "support/child_process.h"
#include "support/sim_process.h"
#include "support/temporary_folder.h"

namespace vr52::test {
namespace {

// One Float24 as its bytes 0, 1 (the sign and the top mantissa bits) and 2 (the exponent).
using Float24Bytes = std::array<std::uint8_t, 3>;

// What one meter sends: the four measured values.
struct HardMeter {
    int address;
    Float24Bytes flowRate, temperature, pressure, frequency;
};

const HardMeter kMeters[] = {
    // 2^-141, the least magnitude; the largest subnormal; 2^-126; the largest finite value.
    {1, {0x01, 0x00, 0x00}, {0xFF, 0x7F, 0x00}, {0x00, 0x00, 0x01}, {0xFF, 0x7F, 0xFE}},
    // -0; the largest negative; 1 + 2^-15; the Float24 just below 0.1.
    {2, {0x00, 0x80, 0x00}, {0xFF, 0xFF, 0xFE}, {0x01, 0x00, 0x7F}, {0xCC, 0x4C, 0x7B}},
    // 0.0625, the window's tie; 1234.5625; -2^-141; +infinity, which no number carries.
    {3, {0x00, 0x00, 0x7B}, {0x52, 0x1A, 0x89}, {0x01, 0x80, 0x00}, {0x00, 0x00, 0xFF}},
};

// The ten registers of a reply with these values, for the simulator's --registers: the time
// and the volume of the worked example, then the Float24 bytes where the reply carries them
// (flow rate in reply bytes 12, 11, 14; temperature 13, 16, 15; pressure 18, 17, 20; frequency
// 19, 22, 21).
std::array<std::uint8_t, 25> ReplyOf(const HardMeter& meter) {
    std::array<std::uint8_t, 25> reply = {static_cast<std::uint8_t>(meter.address),
                                          0x03,
                                          0x14,
                                          0x34,
                                          0x3B,
                                          0x00,
                                          0x12,
                                          0xE2,
                                          0x40,
                                          0x00,
                                          0x01};
    const auto place = [&](const Float24Bytes& value, int at0, int at1, int at2) {
        reply[at0] = value[0];
        reply[at1] = value[1];
        reply[at2] = value[2];
    };
    place(meter.flowRate, 12, 11, 14);
    place(meter.temperature, 13, 16, 15);
    place(meter.pressure, 18, 17, 20);
    place(meter.frequency, 19, 22, 21);
    const std::uint16_t crc = Crc16(reply.data(), 23);
    reply[23] = static_cast<std::uint8_t>(crc & 0xFF);
    reply[24] = static_cast<std::uint8_t>(crc >> 8);
    return reply;
}

std::string RegistersOf(const HardMeter& meter) {
    const auto reply = ReplyOf(meter);
    std::string registers;
    for (int i = 3; i < 23; i += 2) {
        char text[8];
        std::snprintf(text, sizeof text, "%s%02X%02X", i == 3 ? "" : ",", reply[i], reply[i + 1]);
        registers += text;
    }
    return registers;
}

std::string HexOf(const std::array<std::uint8_t, 25>& reply) {
    std::string hex;
    for (const std::uint8_t byte : reply) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X", byte);
        hex += text;
    }
    return hex;
}

// {"1":{"flowRate":[1,0,0],...},...} for the check below. Built by appending: GCC 12 warns
// falsely (-Wrestrict) on literal + std::string at -O3.
std::string ExpectedJson() {
    std::string json = "{";
    for (const HardMeter& meter : kMeters) {
        if (json.size() > 1) json += ',';
        json += '"';
        json += std::to_string(meter.address);
        json += "\":{";
        const std::pair<const char*, const Float24Bytes*> values[] = {
            {"flowRate", &meter.flowRate},
            {"temperature", &meter.temperature},
            {"pressure", &meter.pressure},
            {"frequency", &meter.frequency}};
        for (const auto& [key, bytes] : values) {
            if (json.back() != '{') json += ',';
            json += '"';
            json += key;
            json += "\":[";
            for (std::size_t i = 0; i < bytes->size(); ++i) {
                if (i > 0) json += ',';
                json += std::to_string((*bytes)[i]);
            }
            json += ']';
        }
        json += '}';
    }
    json += '}';
    return json;
}

// Reads FILE in FORMAT (json: one object per line with "address" and "values"; csv: poll's
// columns; prometheus: the textfile) and holds every value of every meter to the value its
// three bytes stand for, compared as doubles with ==. An infinity is written as the window's
// text where a format has no number for it.
constexpr char kCheck[] = R"(
import csv, json, math, struct, sys
kind, path, expected = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
def exact(b0, b1, b2):
    bits = ((b1 & 0x80) << 24) | (b2 << 23) | ((b1 & 0x7F) << 16) | (b0 << 8)
    return struct.unpack('>f', bits.to_bytes(4, 'big'))[0]
def same(got, want):
    return got == want and math.copysign(1, got) == math.copysign(1, want)
seen = {}
text = open(path, encoding='utf-8', newline='').read()
if kind == 'json':
    for line in text.splitlines():
        record = json.loads(line)
        values = dict(record['values'])
        for key in ('flowRate', 'temperature', 'pressure', 'frequency'):
            if values[key] is None:
                values[key] = float(record['values'][key + 'Text'])
        seen[str(record['address'])] = values
elif kind == 'csv':
    for row in csv.DictReader(text.splitlines()):
        seen[row['address']] = {k: float(row[k]) for k in expected['1']}
else:
    names = {'vr52_flow_rate': 'flowRate', 'vr52_temperature': 'temperature',
             'vr52_pressure': 'pressure', 'vr52_frequency': 'frequency'}
    for line in text.splitlines():
        if line.startswith('#'):
            continue
        series, value = line.rsplit(' ', 1)
        name, labels = series.split('{', 1)
        if name in names:
            address = labels.split('address="', 1)[1].split('"', 1)[0]
            seen.setdefault(address, {})[names[name]] = float(value)
assert sorted(seen) == sorted(expected), (sorted(seen), sorted(expected))
for address, values in expected.items():
    for key, bytes3 in values.items():
        want = exact(*bytes3)
        assert same(seen[address][key], want), (address, key, seen[address][key], want)
print('exact', len(expected) * 4)
)";

class ExactNumbersTest : public ::testing::Test {
  protected:
    static std::vector<std::string> SimOptions() {
        std::vector<std::string> options = {"--address", "1,2,3"};
        for (const HardMeter& meter : kMeters) {
            options.insert(options.end(), {"--for", std::to_string(meter.address), "--registers",
                                           RegistersOf(meter)});
        }
        return options;
    }

    // Holds FILE in FORMAT to the expected values.
    void ExpectExact(const std::string& kind, const std::filesystem::path& file) {
        const Finished check = RunToEnd({"python3", "-c", kCheck, kind, file, ExpectedJson()});
        EXPECT_EQ(check.status, 0) << kind << ": " << check.err << "\n" << ReadFile(file);
        EXPECT_EQ(check.out, "exact 12\n") << kind;
    }

    std::filesystem::path Write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = folder_.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    Finished Vr52(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), VR52_EXECUTABLE);
        return RunToEnd(arguments, {"LC_ALL=C"});
    }

    TemporaryFolder folder_;
    SimProcess sim_{SimOptions()};
};

TEST_F(ExactNumbersTest, ReadScanAndDecodeJson) {
    const Finished read =
        Vr52({"read", "--device", sim_.DevicePath(), "--address", "1-3", "--json"});
    EXPECT_EQ(read.status, 0) << read.err;  // an infinity is a value, not a failure
    ExpectExact("json", Write("read.jsonl", read.out));

    const Finished scan =
        Vr52({"scan", "--device", sim_.DevicePath(), "--from", "1", "--to", "3", "--json"});
    EXPECT_EQ(scan.status, 0) << scan.err;
    ExpectExact("json", Write("scan.jsonl", scan.out));

    std::string replies;
    for (const HardMeter& meter : kMeters) replies += HexOf(ReplyOf(meter)) + "\n";
    ChildProcess decode({VR52_EXECUTABLE, "decode", "--json"});
    ASSERT_TRUE(decode.Write(replies));
    decode.CloseInput();
    EXPECT_EQ(decode.Wait(), 0) << decode.ErrorText();
    // decode has no address of its own: the reply's own first byte stands for it.
    std::string lines;
    int at = 0;
    const std::string out = decode.OutputText();
    for (std::size_t start = 0; start < out.size(); ++at) {
        const std::size_t end = out.find('\n', start);
        lines += "{\"address\":" + std::to_string(kMeters[at].address) + "," +
                 out.substr(start + 1, end - start);
        start = end + 1;
    }
    ExpectExact("json", Write("decode.jsonl", lines));
}

TEST_F(ExactNumbersTest, PollCsvJsonLinesAndPrometheus) {
    for (const std::string format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const std::filesystem::path file = folder_.Path() / ("poll." + format);
        const Finished poll = Vr52({"poll", "--device", sim_.DevicePath(), "--address", "1-3",
                                    "--count", "1", "--format", format, "--output", file});
        EXPECT_EQ(poll.status, 0) << poll.err;
        ExpectExact(format == "csv" ? "csv" : "json", file);
    }
    const std::filesystem::path prom = folder_.Path() / "vr52.prom";
    const Finished poll = Vr52({"poll", "--device", sim_.DevicePath(), "--address", "1-3",
                                "--count", "1", "--format", "prometheus", "--output", prom});
    EXPECT_EQ(poll.status, 0) << poll.err;
    const Finished promtool = RunToEnd({"sh", "-c", "promtool check metrics < \"$0\"", prom});
    EXPECT_EQ(promtool.status, 0) << promtool.out << promtool.err << ReadFile(prom);
    ExpectExact("prometheus", prom);
}

}  // namespace
}  // namespace vr52::test
