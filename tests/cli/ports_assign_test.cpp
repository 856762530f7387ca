// `vr52 ports --assign` and `--unassign` as a user runs them, with the user's configuration
// folder in a temporary folder: an assignment takes `vr52 read --port N` to the simulator's
// pseudo-terminal or to a gateway on the loopback without any VR52_COM<n>, the listing says
// why, whether the adapter echoes and whether its openings switch the RS-485 mode on, and
// nothing but the two options writes anything there.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/loopback_gateway.h"
#include "support/sim_process.h"
#include "support/temporary_folder.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

namespace fs = std::filesystem;

// `vr52 read --json` of the worked example through COM-`number`, after its time: the port as
// it was opened, the address and the fields.
std::string WorkedJsonAfterTime(int number, const std::string& device) {
    return "\",\"port\":\"COM-" + std::to_string(number) + " (" + device +
           ")\",\"address\":\"1\",\"outcome\":\"values read\",\"accepted\":true," +
           test::kWorkedJsonFields + "}\n";
}

class PortsAssignTest : public ::testing::Test {
  protected:
    // The vr52 folder below them is left out on purpose of neither name: the first assignment has
    // to create it, and ReadingAndListingWriteNothing needs both folders empty at the start.
    void SetUp() override {
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "system");
    }

    // `vr52 ARGUMENTS` with the temporary configuration folders and no VR52_COM<n>.
    Finished Run(std::vector<std::string> arguments) const {
        // RunToEnd takes the whole command, program first. The vector is a copy, so the caller's
        // list stays without the program.
        arguments.insert(arguments.begin(), VR52_EXECUTABLE);
        return RunToEnd(arguments,
                        ChildOptions()
                            .With({"XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                   "XDG_CONFIG_DIRS=" + (root_ / "system").string()})
                            .Without({"VR52_COM1", "VR52_COM2", "VR52_COM3", "VR52_COM4"})
                            .InheritInput());
    }
    std::string UserFile() const { return (root_ / "config" / "vr52" / "ports.ini").string(); }
    // A file that cannot be opened gives an empty string, not an error, so a comparison with the
    // expected content then fails. Line ends and spaces are kept.
    static std::string Text(const std::string& path) {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    // Must stay before root_, which is initialised from it; members are initialised in the order
    // of declaration.
    const TemporaryFolder folder_{"vr52-assign"};
    const fs::path& root_ = folder_.Path();
};

TEST_F(PortsAssignTest, AnAssignedPortReadsThePseudoTerminalUntilUnassigned) {
    test::SimProcess sim;
    const std::string device = sim.DevicePath();

    const Finished assign = Run({"ports", "--assign", "3", device});
    EXPECT_EQ(assign.status, 0) << assign.err;
    EXPECT_EQ(assign.out, "COM-3: " + device + " (user file " + UserFile() + ")\n");
    EXPECT_EQ(Text(UserFile()), "[ports]\nCOM3=" + device + "\n");

    const Finished read = Run({"read", "--port", "3", "--address", "1", "--json"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(read.out.ends_with(WorkedJsonAfterTime(3, device))) << read.out;

    const Finished listing = Run({"ports"});
    EXPECT_NE(listing.out.find("COM-3: " + device + " (user file " + UserFile() + ")\n"),
              std::string::npos)
        << listing.out;
    EXPECT_NE(listing.out.find(device + "\n  window port: COM-3\n"), std::string::npos)
        << listing.out;
    EXPECT_NE(listing.out.find("COM-1: /dev/ttyUSB0 (default)\n"), std::string::npos);

    const Finished unassign = Run({"ports", "--unassign", "3"});
    EXPECT_EQ(unassign.status, 0) << unassign.err;
    EXPECT_EQ(unassign.out, "COM-3: /dev/ttyUSB2 (default)\n");
    const Finished after = Run({"ports"});
    EXPECT_NE(after.out.find("COM-3: /dev/ttyUSB2 (default)\n"), std::string::npos) << after.out;
    EXPECT_EQ(after.out.find(device), std::string::npos) << after.out;
}

TEST_F(PortsAssignTest, TheListingTellsEachSourceAndWhatIsWrongForScripts) {
    test::SimProcess sim;
    const std::string device = sim.DevicePath();
    fs::create_directories(root_ / "system" / "vr52");
    std::ofstream(root_ / "system" / "vr52" / "ports.ini") << "[ports]\nCOM4=" << device << "\n";
    ASSERT_EQ(Run({"ports", "--assign", "2", device}).status, 0);
    std::ofstream(UserFile(), std::ios::app) << "COM1 /dev/ttyACM0\n";

    const Finished json = Run({"ports", "--json"});
    static const char kScript[] =
        "import json, sys\n"
        "listing = json.load(sys.stdin)\n"
        "for port in listing['com']:\n"
        "    print(port['number'], port['source'], port['device'] == sys.argv[1],\n"
        "          port['problem'])\n"
        "print(listing['files']['user']['exists'], listing['files']['user']['problem'])\n"
        "print(listing['files']['system']['problem'])\n";
    ChildProcess python({"python3", "-c", kScript, device});
    EXPECT_TRUE(python.Write(json.out));
    python.CloseInput();
    EXPECT_EQ(python.Wait(), 0) << python.ErrorText() << json.out;
    EXPECT_EQ(python.OutputText(),
              "1 user file False line 3: 'COM1 /dev/ttyACM0' is not an entry (expected "
              "COM1=DEVICE)\n"
              "2 user file True None\n"
              "3 default False None\n"
              "4 system file True None\n"
              "True line 3: 'COM1 /dev/ttyACM0' is not an entry (expected COM1=DEVICE)\n"
              "None\n");
    // No device stands for the spoilt one: null in JSON, what is wrong in the lines, and in
    // a read's message.
    EXPECT_NE(json.out.find("\"number\":1,\"device\":null,"), std::string::npos) << json.out;
    const std::string problem =
        "line 3: 'COM1 /dev/ttyACM0' is not an entry (expected COM1=DEVICE)";
    const Finished lines = Run({"ports"});
    EXPECT_NE(lines.out.find("COM-1: no device (user file " + UserFile() + "): " + problem + "\n"),
              std::string::npos)
        << lines.out;
    EXPECT_EQ(lines.out.find("unusable"), std::string::npos) << lines.out;

    // The broken line spoils COM-1 alone: the read fails as for a missing port, COM-2 reads.
    const Finished broken = Run({"read", "--port", "1", "--address", "1"});
    EXPECT_EQ(broken.status, 3);
    EXPECT_EQ(broken.err, "vr52: read: cannot open COM-1 (user file " + UserFile() + ": " +
                              problem + "): ie_BadId - Specified comport doesn't exist\n");
    const Finished read = Run({"read", "--port", "2", "--address", "1", "--json"});
    EXPECT_TRUE(read.out.ends_with(WorkedJsonAfterTime(2, device))) << read.out << read.err;
}

// A gateway is assigned by its link, whose form alone is checked, and read through; the listing
// shows it as the port's device, not as a serial port.
TEST_F(PortsAssignTest, AGatewayIsAssignedByItsLink) {
    LoopbackGateway gateway(LoopbackGateway::Framing::Rtu,
                            [](const GatewayBytes&) { return GatewayAnswer{kWorkedReply}; });
    const std::string link = gateway.Link();

    const Finished assign = Run({"ports", "--assign", "2", link});
    EXPECT_EQ(assign.status, 0) << assign.err;
    EXPECT_EQ(assign.out, "COM-2: " + link + " (user file " + UserFile() + ")\n");
    EXPECT_EQ(Text(UserFile()), "[ports]\nCOM2=" + link + "\n");

    const Finished read = Run({"read", "--port", "2", "--address", "1", "--json"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(read.out.ends_with(WorkedJsonAfterTime(2, link))) << read.out;
    EXPECT_EQ(gateway.Requests(), std::vector<GatewayBytes>{kWorkedRequest});

    const Finished listing = Run({"ports"});
    EXPECT_NE(listing.out.find("COM-2: " + link + " (user file " + UserFile() + ")\n"),
              std::string::npos)
        << listing.out;
    // A serial port's block starts with its device alone on a line.
    EXPECT_EQ(listing.out.find(link + "\n"), std::string::npos)
        << "listed as a serial port: " << listing.out;
}

// Each word (echo, rs485): written with its option, shown in both listings, gone with an
// --assign without it, which says so.
TEST_F(PortsAssignTest, TheWordsAreWrittenShownAndDroppedAsTold) {
    test::SimProcess sim;
    const std::string device = sim.DevicePath();
    for (const std::string word : {"echo", "rs485"}) {
        SCOPED_TRACE(word);
        const std::string option = "--" + word;
        const std::string line =
            "COM-3: " + device + ", " + word + " (user file " + UserFile() + ")\n";

        const Finished assign = Run({"ports", "--assign", "3", device, option});
        EXPECT_EQ(assign.status, 0) << assign.err;
        EXPECT_EQ(assign.out, line);
        EXPECT_EQ(Text(UserFile()), "[ports]\nCOM3=" + device + "," + word + "\n");
        EXPECT_NE(Run({"ports"}).out.find(line), std::string::npos);

        const Finished json = Run({"ports", "--json"});
        static const char kScript[] =
            "import json, sys\n"
            "for port in json.load(sys.stdin)['com']:\n"
            "    print(port['number'], port['echo'], port['rs485'], port['device'] == "
            "sys.argv[1])\n";
        ChildProcess python({"python3", "-c", kScript, device});
        EXPECT_TRUE(python.Write(json.out));
        python.CloseInput();
        EXPECT_EQ(python.Wait(), 0) << python.ErrorText() << json.out;
        const std::string third = word == "echo" ? "3 True False True\n" : "3 False True True\n";
        EXPECT_EQ(python.OutputText(),
                  "1 False False False\n2 False False False\n" + third + "4 False False False\n");

        // Kept by saying it again, dropped by not saying it.
        EXPECT_EQ(Run({"ports", "--assign", "3", device, option}).err, "");
        const Finished dropped = Run({"ports", "--assign", "3", device});
        EXPECT_EQ(dropped.status, 0);
        EXPECT_EQ(dropped.out, "COM-3: " + device + " (user file " + UserFile() + ")\n");
        EXPECT_EQ(dropped.err,
                  "vr52: ports: COM-3: the " + word + " word is gone; " + option + " keeps it\n");
        EXPECT_EQ(Text(UserFile()), "[ports]\nCOM3=" + device + "\n");
    }
    // Both, as the file's reader takes them in either order.
    const Finished both = Run({"ports", "--assign", "3", device, "--rs485", "--echo"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, "COM-3: " + device + ", echo, rs485 (user file " + UserFile() + ")\n");
    EXPECT_EQ(Text(UserFile()), "[ports]\nCOM3=" + device + ",echo,rs485\n");
}

TEST_F(PortsAssignTest, RefusedAssignmentsLeaveTheFileAsItWas) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } cases[] = {
        {"no such device",
         {"ports", "--assign", "1", "/dev/vr52-no-such-port"},
         2,
         "vr52: ports: --assign: no such device '/dev/vr52-no-such-port'\n"},
        {"port number out of range",
         {"ports", "--assign", "5", "/dev/null"},
         2,
         "vr52: ports: --assign: '5' is not a whole number from 1 to 4\n"},
        {"device missing",
         {"ports", "--assign", "1"},
         2,
         "vr52: ports: --assign needs a device after N\n"},
        {"with --json", {"ports", "--json", "--unassign", "1"}, 2, ""},
        // Only a serial device is a port; the by-id names are links to one, so links count.
        {"a regular file",
         {"ports", "--assign", "1", "/etc/passwd"},
         2,
         "vr52: ports: --assign: '/etc/passwd' is not a serial device (not a character "
         "device)\n"},
        {"a folder",
         {"ports", "--assign", "1", "/dev"},
         2,
         "vr52: ports: --assign: '/dev' is not a serial device (not a character device)\n"},
        // A link's form is checked, nothing is connected to.
        {"a link without port",
         {"ports", "--assign", "2", "tcp://10.0.0.5"},
         2,
         "vr52: ports: --assign: tcp://10.0.0.5: no port after the host (HOST:PORT); a link is "
         "tcp://HOST:PORT or modbus-tcp://HOST:PORT\n"},
        {"a link of an unknown kind",
         {"ports", "--assign", "2", "udp://10.0.0.5:4001"},
         2,
         "vr52: ports: --assign: udp://10.0.0.5:4001: unknown kind of link; a link is "
         "tcp://HOST:PORT or modbus-tcp://HOST:PORT\n"},
        {"--echo alone",
         {"ports", "--echo"},
         2,
         "vr52: ports: --echo goes with --assign N DEVICE\n"},
        {"--echo with --unassign",
         {"ports", "--unassign", "1", "--echo"},
         2,
         "vr52: ports: --echo goes with --assign N DEVICE\n"},
        {"--rs485 alone",
         {"ports", "--rs485"},
         2,
         "vr52: ports: --rs485 goes with --assign N DEVICE\n"},
        // Every opening would refuse it.
        {"--rs485 for a link",
         {"ports", "--assign", "2", "tcp://10.0.0.5:4001", "--rs485"},
         2,
         "vr52: ports: --rs485: tcp://10.0.0.5:4001: a network link has no RS-485 mode: its "
         "gateway switches the direction itself; drop --rs485 (or the word rs485 of the port's "
         "assignment)\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Finished run = Run(row.arguments);
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(row.err, 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(UserFile()));
    }

    fs::create_directories(fs::path(UserFile()).parent_path());
    const std::string broken = "[ports]\nCOM2 /dev/ttyACM0\n";
    std::ofstream(UserFile()) << broken;
    const Finished refused = Run({"ports", "--assign", "1", "/dev/null"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.err, "vr52: ports: cannot change " + UserFile() +
                               ": line 2: 'COM2 /dev/ttyACM0' is not an entry (expected "
                               "COM2=DEVICE); correct or remove it first\n");
    EXPECT_EQ(Text(UserFile()), broken);
}

// The reading refuses a file over 64 KiB, which would spoil every port: a change that would
// grow it past that is refused as a change, with nothing written.
TEST_F(PortsAssignTest, AChangeThatWouldOutgrowTheFileIsRefused) {
    const std::size_t limit = 64 * 1024;
    const std::string head = "[ports]\nCOM2=/dev/zero\n; ";
    const std::string tail = "\n";
    // Full to the last byte that the reading takes.
    const std::string full = head + std::string(limit - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(full.size(), limit);
    fs::create_directories(fs::path(UserFile()).parent_path());
    std::ofstream(UserFile(), std::ios::binary) << full;
    const Finished before = Run({"ports"});
    ASSERT_NE(before.out.find("COM-2: /dev/zero (user file " + UserFile() + ")\n"),
              std::string::npos)
        << before.out;

    const Finished grown = Run({"ports", "--assign", "1", "/dev/null"});
    EXPECT_EQ(grown.status, 3);
    EXPECT_EQ(grown.out, "");
    EXPECT_EQ(grown.err, "vr52: ports: cannot change " + UserFile() +
                             ": it would be larger than an assignment file's 64 KiB\n");
    // Not shown when it differs: 64 KiB of it.
    EXPECT_TRUE(Text(UserFile()) == full) << "now " << Text(UserFile()).size() << " bytes";
    // One that makes it smaller is no growth.
    const Finished removed = Run({"ports", "--unassign", "2"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(Text(UserFile()).size(), limit - std::string("COM2=/dev/zero\n").size());
}

// Changes at the same time follow each other under the file's lock: none is lost, whichever
// order they come in. Several rounds, since one round may happen to run them one by one.
TEST_F(PortsAssignTest, ChangesAtTheSameTimeAreAllKept) {
    const std::vector<std::string> devices = {"/dev/null", "/dev/zero", "/dev/full", "/dev/random"};
    const ChildOptions options = ChildOptions()
                                     .With({"XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                            "XDG_CONFIG_DIRS=" + (root_ / "system").string()})
                                     .Without({"VR52_COM1", "VR52_COM2", "VR52_COM3", "VR52_COM4"});
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::error_code error;
        fs::remove(UserFile(), error);
        std::vector<std::unique_ptr<ChildProcess>> changes;
        for (std::size_t i = 0; i < devices.size(); ++i) {
            changes.push_back(std::make_unique<ChildProcess>(
                std::vector<std::string>{VR52_EXECUTABLE, "ports", "--assign",
                                         std::to_string(i + 1), devices[i]},
                options));
        }
        for (const auto& change : changes) EXPECT_EQ(change->Wait(), 0) << change->ErrorText();
        const std::string text = Text(UserFile());
        for (std::size_t i = 0; i < devices.size(); ++i) {
            EXPECT_NE(text.find("COM" + std::to_string(i + 1) + "=" + devices[i] + "\n"),
                      std::string::npos)
                << text;
        }
    }
}

// The file cannot be written: the message names the system's reason, not a guess about the
// folder, and the old file stays, alone in its folder.
TEST_F(PortsAssignTest, AFailedWriteNamesItsCause) {
    // $0 vr52, $1 the folder of the user's file. What the folder holds afterwards is copied
    // to $1.after (the file) and $1.names (its entries).
    const std::string before = "[ports]\nCOM2=/dev/zero\n";
    const std::string assign = "\"$0\" ports --assign 1 /dev/null";
    // The status is saved first because cp would replace it. ls -A also shows names that begin
    // with a dot, so a leftover temporary file would be noticed.
    const std::string report =
        "status=$?; cp \"$1/ports.ini\" \"$1.after\"; ls -A \"$1\" >\"$1.names\"; exit $status";
    // Tries the same mount beforehand, since root in a container may lack the right to it. Other
    // users fail the first test and never run unshare.
    const bool mayMount = ::geteuid() == 0 && RunToEnd({"unshare", "-m", "sh", "-c",
                                                        "mount -t tmpfs -o size=4k vr52-full /mnt"})
                                                      .status == 0;
    const struct {
        const char* name;
        bool possible;
        // In the first script the limit applies to the subshell only, so the report can still
        // write its copies. In the second the outer shell passes "$0" and "$1" on to the inner
        // one. There the filler is removed before the report, so it is not among the names, and
        // (exit $status) sets $? again for the report to save.
        std::string script;
        std::string reason;
    } cases[] = {
        // SIGXFSZ ignored: the write fails instead.
        {"a file size limit", true,
         "printf '" + before + "' >\"$1/ports.ini\"\n(ulimit -f 0 && trap '' XFSZ && exec " +
             assign + ")\n" + report,
         "File too large"},
        // One page of tmpfs, filled, in a mount namespace of the test's own, gone with it.
        {"a full disk", mayMount,
         "exec unshare -m sh -c 'mount -t tmpfs -o size=4k vr52-full \"$1\" || exit 99\n"
         "printf \"" +
             before +
             "\" >\"$1/ports.ini\"; dd if=/dev/zero of=\"$1/filler\" bs=512 2>/dev/null\n" +
             assign + "; status=$?; rm \"$1/filler\"; (exit $status)\n" + report +
             "' \"$0\" \"$1\"",
         "No space left on device"},
    };
    const fs::path folder = fs::path(UserFile()).parent_path();
    for (const auto& row : cases) {
        // GTEST_SKIP would leave the whole test, not just this row.
        if (!row.possible) {
            std::cout << "skipped: " << row.name
                      << ": needs root and unshare to mount a small tmpfs of its own\n";
            continue;
        }
        SCOPED_TRACE(row.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const Finished run = RunToEnd({"sh", "-c", row.script, VR52_EXECUTABLE, folder.string()},
                                      ChildOptions()
                                          .With({"XDG_CONFIG_HOME=" + (root_ / "config").string(),
                                                 "XDG_CONFIG_DIRS=" + (root_ / "system").string()})
                                          .InheritInput());
        EXPECT_EQ(run.status, 3);
        // The whole error stream is compared, so a complaint from cp or mount would fail the row
        // too.
        EXPECT_EQ(run.err, "vr52: ports: cannot write " + UserFile() + ": " + row.reason + "\n");
        // The copy lies beside the folder, not in it, so it outlives the mount namespace.
        EXPECT_EQ(Text(folder.string() + ".after"), before);
        EXPECT_EQ(Text(folder.string() + ".names"), "ports.ini\n");
    }
}

TEST_F(PortsAssignTest, ReadingAndListingWriteNothing) {
    test::SimProcess sim;
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"ports"},
             {"ports", "--json"},
             {"ports", "--help"},
             {"read", "--port", "2", "--address", "1"},
             {"read", "--device", sim.DevicePath(), "--address", "1"},
         }) {
        SCOPED_TRACE(arguments.back());
        // The status is not checked: port 2 may lead to no device, and a failed read must not
        // write either.
        Run(arguments);
    }
    EXPECT_TRUE(fs::is_empty(root_ / "config"));
    EXPECT_TRUE(fs::is_empty(root_ / "system"));
}

}  // namespace
}  // namespace vr52::test
