// Several meters on one bus as a technician reads them: `vr52 read` and `vr52 poll` of a list of
// addresses on one opening of the line, every record naming its meter, one meter's failure
// leaving the others alone, the line opened again after a fault, and an adapter that echoes
// every request, with and without --echo. Against the simulator on a pseudo-terminal.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/sim_process.h"
#include "support/temporary_folder.h"

namespace vr52::test {
namespace {

// Meters 1 and 31 answer, 7 is silent, 20 answers with a bad CRC.
const std::vector<std::string> kBusOfFour = {"--address", "1,7,20,31", "--for", "7",
                                             "--silent",  "--for",     "20",    "--bad-crc"};

std::size_t Occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

Finished Vr52(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VR52_EXECUTABLE);
    return RunToEnd(arguments, {"LC_ALL=C"});
}

// The simulator's log has said all it will of a run that has ended: its closing of the line.
void ExpectOneOpening(const SimProcess& sim, std::size_t from = 0) {
    ASSERT_TRUE(sim.WaitForLog("line closed", from)) << sim.Log();
    const std::string log = sim.Log().substr(from);
    EXPECT_EQ(Occurrences(log, "line opened"), 1u) << log;
}

TEST(BusCliTest, ReadOfSeveralMetersOnOneOpeningEachFailureItsOwn) {
    const SimProcess sim(kBusOfFour);
    const Finished read = Vr52(
        {"read", "--device", sim.DevicePath(), "--address", "1,7,20-21,31", "--timeout", "300"});
    EXPECT_EQ(read.status, 1) << "one of them failed";
    const std::string worked =
        "  Время наработки: 4660:59\n  Объем: 123456\n  Расход: 0.100\n"
        "  Температура: -20.25\n  Давление: 1.500\n  Частота: 50.000\n";
    EXPECT_EQ(read.out, "address 1:\n" + worked + "address 7:\n  no reply\naddress 20:\n" +
                            "  reply rejected\naddress 21:\n  no reply\naddress 31:\n" + worked);
    EXPECT_EQ(read.err,
              "vr52: read: address 7: no reply: Прибор не ответил (получено байт: 0 из 25)\n"
              "vr52: read: address 20: reply rejected: Упс. Не то что-то считалось\n"
              "vr52: read: address 21: no reply: Прибор не ответил (получено байт: 0 из 25)\n");
    ExpectOneOpening(sim);
    // Each meter asked once, in the order given.
    const std::string log = sim.Log();
    std::size_t at = 0;
    for (const char* request :
         {"for address 1", "for address 7", "for address 20", "for address 21", "for address 31"}) {
        const std::size_t found = log.find(request, at);
        ASSERT_NE(found, std::string::npos) << request << " in\n" << log;
        at = found;
    }

    const std::size_t before = sim.LogSize();
    const Finished json = Vr52(
        {"read", "--device", sim.DevicePath(), "--address", "20,1", "--timeout", "300", "--json"});
    EXPECT_EQ(json.status, 1);
    const std::string port = "\"port\":\"" + sim.DevicePath() + "\"";
    ASSERT_EQ(Occurrences(json.out, "\n"), 2u) << json.out;
    const std::string first = json.out.substr(0, json.out.find('\n'));
    const std::string second = json.out.substr(first.size() + 1);
    EXPECT_NE(first.find(port + ",\"address\":\"20\",\"outcome\":\"reply rejected\""),
              std::string::npos)
        << first;
    EXPECT_NE(second.find(port + ",\"address\":\"1\",\"outcome\":\"values read\""),
              std::string::npos)
        << second;
    ExpectOneOpening(sim, before);
}

TEST(BusCliTest, ExitStatusOfSeveralMeters) {
    const SimProcess sim({"--address", "1,2"});
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string errHas;
    } cases[] = {
        {"all read", {"--device", sim.DevicePath(), "--address", "1,2"}, 0, ""},
        {"the port cannot be opened",
         {"--device", "/dev/vr52-no-such-port", "--address", "1,2"},
         3,
         "cannot open /dev/vr52-no-such-port"},
        {"a list with an empty place",
         {"--device", sim.DevicePath(), "--address", "1,,2"},
         2,
         "vr52: read: --address: '1,,2' has an empty place in its list"},
        {"a range backwards",
         {"--device", sim.DevicePath(), "--address", "5-2"},
         2,
         "the range '5-2' runs backwards"},
        {"an item no address",
         {"--device", sim.DevicePath(), "--address", "1,x"},
         2,
         "vr52: read: --address: 'x' is not a valid integer value"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments = {"read", "--timeout", "300"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const Finished run = Vr52(arguments);
        EXPECT_EQ(run.status, row.status) << run.err;
        EXPECT_NE(run.err.find(row.errHas), std::string::npos) << run.err;
    }
}

// Python reads the CSV back: every cycle reads every meter in the order given, each record
// naming its meter and how its own read ended.
constexpr char kCheckCycles[] = R"(
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))
cycles = int(sys.argv[2])
expected = [('1', 'values read'), ('7', 'no reply'), ('20', 'reply rejected')] * cycles
got = [(r['address'], r['outcome']) for r in rows]
assert got == expected, got
assert all(r['port'] == sys.argv[3] for r in rows), set(r['port'] for r in rows)
assert all(r['volume'] == ('123456' if r['address'] == '1' else '') for r in rows)
print('cycles', cycles)
)";

TEST(BusCliTest, PollReadsEveryMeterOfACycleOnTheLineItHolds) {
    const SimProcess sim(kBusOfFour);
    const TemporaryFolder folder;
    const std::string csv = folder / "bus.csv";
    const Finished poll =
        Vr52({"poll", "--device", sim.DevicePath(), "--address", "1,7,20", "--count", "3",
              "--every", "200ms", "--timeout", "200", "--output", csv});
    EXPECT_EQ(poll.status, 0) << poll.err;
    const Finished check = RunToEnd({"python3", "-c", kCheckCycles, csv, "3", sim.DevicePath()});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "cycles 3\n");
    // The log counts each meter's failures: one line per failed read, none for meter 1.
    EXPECT_EQ(Occurrences(poll.err, " address 7: no reply"), 3u) << poll.err;
    EXPECT_EQ(Occurrences(poll.err, " address 20: reply rejected"), 3u) << poll.err;
    EXPECT_EQ(Occurrences(poll.err, " address 1:"), 0u) << poll.err;
    ExpectOneOpening(sim);

    const std::string prom = folder / "bus.prom";
    const Finished prometheus =
        Vr52({"poll", "--device", sim.DevicePath(), "--address", "1,7,20", "--count", "2",
              "--every", "200ms", "--timeout", "200", "--format", "prometheus", "--output", prom});
    EXPECT_EQ(prometheus.status, 0) << prometheus.err;
    std::ifstream in(prom);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const Finished promtool = RunToEnd({"sh", "-c", "promtool check metrics < \"$0\"", prom});
    EXPECT_EQ(promtool.status, 0) << promtool.out << promtool.err << text;
    const std::string labels = "{port=\"" + sim.DevicePath() + "\",address=";
    for (const auto& [address, errors] :
         std::vector<std::pair<std::string, std::string>>{{"1", "0"}, {"7", "2"}, {"20", "2"}}) {
        EXPECT_NE(
            text.find("vr52_read_errors_total" + labels + "\"" + address + "\"} " + errors + "\n"),
            std::string::npos)
            << address << " in\n"
            << text;
    }
}

// A line that fails (a pulled adapter: the simulator hangs up once, after 10 bytes of its first
// reply, and puts up a new line behind its link) costs that read only: the next cycle opens the
// line again and reads.
TEST(BusCliTest, PollOpensTheLineAgainAfterALineFault) {
    const TemporaryFolder folder;
    const std::string link = folder / "line";
    const SimProcess sim({"--hangup-after", "10", "--link", link});
    const Finished poll = Vr52({"poll", "--device", link, "--address", "1", "--count", "3",
                                "--every", "300ms", "--format", "jsonl"});
    EXPECT_EQ(poll.status, 0) << poll.err;
    EXPECT_EQ(Occurrences(poll.out, "\"outcome\":\"line lost\""), 1u) << poll.out;
    EXPECT_EQ(Occurrences(poll.out, "\"outcome\":\"values read\""), 2u) << poll.out;
    EXPECT_LT(poll.out.find("line lost"), poll.out.find("values read")) << poll.out;
    ASSERT_TRUE(sim.WaitForLog("line closed", sim.Log().rfind("line opened"))) << sim.Log();
    EXPECT_EQ(Occurrences(sim.Log(), "line opened"), 2u) << sim.Log();
}

// An adapter that echoes every request: without --echo the reply is rejected and the command
// says why it may be; with --echo, or a port assigned with it, the echo is skipped.
TEST(BusCliTest, AnEchoingAdapterWithAndWithoutEcho) {
    const SimProcess sim({"--echo"});
    const Finished plain = Vr52({"read", "--device", sim.DevicePath(), "--address", "1"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err,
              "vr52: read: reply rejected: Упс. Не то что-то считалось\n"
              "vr52: read: hint: the reply began with the request itself: the adapter echoes "
              "what it sends; read with --echo\n");

    const Finished echo =
        Vr52({"read", "--device", sim.DevicePath(), "--address", "1", "--echo", "--verbose"});
    EXPECT_EQ(echo.status, 0) << echo.err;
    EXPECT_NE(echo.out.find("Частота: 50.000\n"), std::string::npos) << echo.out;
    EXPECT_NE(echo.err.find("echo skipped, 8 bytes: 01 03 01 04 00 0A 85 F0\n"), std::string::npos)
        << echo.err;

    const Finished poll = Vr52({"poll", "--device", sim.DevicePath(), "--address", "1", "--count",
                                "1", "--format", "jsonl"});
    EXPECT_NE(poll.err.find("reply rejected: Упс. Не то что-то считалось; hint: the reply began "
                            "with the request itself"),
              std::string::npos)
        << poll.err;

    // A port whose assignment says that its adapter echoes needs no --echo.
    const TemporaryFolder folder;
    std::filesystem::create_directories(folder.Path() / "config" / "vr52");
    std::ofstream(folder.Path() / "config" / "vr52" / "ports.ini")
        << "[ports]\nCOM2=" << sim.DevicePath() << ",echo\n";
    const Finished assigned =
        RunToEnd({VR52_EXECUTABLE, "read", "--port", "2", "--address", "1"},
                 ChildOptions()
                     .With({"LC_ALL=C", "XDG_CONFIG_HOME=" + (folder / "config"),
                            "XDG_CONFIG_DIRS=" + (folder / "system")})
                     .Without({"VR52_COM1", "VR52_COM2", "VR52_COM3", "VR52_COM4"}));
    EXPECT_EQ(assigned.status, 0) << assigned.err;
    EXPECT_NE(assigned.out.find("Частота: 50.000\n"), std::string::npos) << assigned.out;
}

// `read` through a gateway in transparent mode (tcp://) and through a Modbus TCP one
// (modbus-tcp://) says what it says through the serial line, byte for byte, when and where
// aside: the same texts, values, outcomes and exit status for a bus of two meters and a silent
// address.
TEST(BusCliTest, GatewaysReadAsTheSerialLineDoes) {
    const std::vector<std::string> bus = {"--address", "1,2", "--for",         "2",
                                          "--volume",  "600", "--temperature", "-0.0625"};
    const SimProcess serial(bus);
    std::vector<std::string> tcp = bus;
    tcp.insert(tcp.end(), {"--tcp", "127.0.0.1:0"});
    const SimProcess transparent(tcp);
    std::vector<std::string> modbus = bus;
    modbus.insert(modbus.end(), {"--modbus-tcp", "127.0.0.1:0"});
    const SimProcess modbusTcp(modbus);
    EXPECT_EQ(transparent.DevicePath().rfind("tcp://127.0.0.1:", 0), 0u);
    EXPECT_EQ(modbusTcp.DevicePath().rfind("modbus-tcp://127.0.0.1:", 0), 0u);

    // When each read started and the port it went through are all that may differ.
    const auto withoutTimeAndPort = [](std::string text, const std::string& port) {
        const std::regex time(R"("timestamp":"[^"]*",)");
        text = std::regex_replace(text, time, "");
        for (std::size_t at; (at = text.find(port)) != std::string::npos;) {
            text.replace(at, port.size(), "PORT");
        }
        return text;
    };
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "JSON" : "plain");
        std::vector<std::string> outputs;
        for (const SimProcess* sim : {&serial, &transparent, &modbusTcp}) {
            std::vector<std::string> arguments = {
                "read", "--device", sim->DevicePath(), "--address", "1-3", "--timeout", "300"};
            if (json) arguments.push_back("--json");
            const Finished read = Vr52(arguments);
            EXPECT_EQ(read.status, 1) << sim->DevicePath() << ": " << read.err;
            outputs.push_back(withoutTimeAndPort(read.out + read.err, sim->DevicePath()));
        }
        EXPECT_NE(outputs[0].find("600"), std::string::npos) << outputs[0];
        EXPECT_EQ(outputs[1], outputs[0]) << "RTU over TCP";
        EXPECT_EQ(outputs[2], outputs[0]) << "Modbus TCP";
    }
}

}  // namespace
}  // namespace vr52::test
