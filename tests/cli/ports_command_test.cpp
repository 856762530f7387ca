// `vr52 ports` as a user runs it: a pseudo-terminal of the device simulator, which the system's
// port list does not hold, named by VR52_COM3, shows up as the window's COM-3 in both forms.
// The JSON is read back with Python's own parser, not with ours.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_run.h"
#include "support/child_process.h"
#include "support/sim_process.h"

namespace vr52::test {
namespace {

const std::vector<std::string> kComVariables = {"VR52_COM1", "VR52_COM2", "VR52_COM3", "VR52_COM4"};

// `vr52 ports` with `environment`; the COM variables that it does not set are removed, and the
// assignment files are looked for where there are none, so that the test's own environment
// and the user's files do not add ports.
Finished RunPorts(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment) {
    std::vector<std::string> command{VR52_EXECUTABLE, "ports"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ChildOptions options =
        ChildOptions()
            .With({"XDG_CONFIG_HOME=/nonexistent", "XDG_CONFIG_DIRS=/nonexistent"})
            .With(environment)
            .InheritInput();
    for (const std::string& name : kComVariables) {
        bool set = false;
        for (const std::string& entry : environment) set |= entry.rfind(name + "=", 0) == 0;
        if (!set) options.Without({name});
    }
    return RunToEnd(command, options);
}

// What Python's json module makes of `json`: for each port whose device is `device`, a line
// "COM_NUMBERS PRESENT ACCESS ACCESS_ERROR"; and "ports N" with the length of the array.
std::string ParsedByPython(const std::string& json, const std::string& device) {
    static const char kScript[] =
        "import json, sys\n"
        "ports = json.load(sys.stdin)['ports']\n"
        "assert isinstance(ports, list)\n"
        "for port in ports:\n"
        "    if port['device'] == sys.argv[1]:\n"
        "        print(port['com'], port['present'], port['access'], port['accessError'])\n"
        "print('ports', len(ports))\n";
    ChildProcess python({"python3", "-c", kScript, device});
    EXPECT_TRUE(python.Write(json));
    python.CloseInput();
    EXPECT_EQ(python.Wait(), 0) << python.ErrorText();
    return python.OutputText();
}

TEST(PortsCommandTest, PseudoTerminalNamedByComVariableShowsItsComNumber) {
    test::SimProcess sim;
    const std::string device = sim.DevicePath();
    const std::vector<std::string> environment = {"VR52_COM3=" + device};

    const Finished lines = RunPorts({}, environment);
    EXPECT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(lines.err, "");
    // Its block, whole: the simulator's pseudo-terminal has no stable name, description or
    // USB ids, and whoever created it may open it.
    EXPECT_NE(lines.out.find(device + "\n  window port: COM-3\n  access: yes\n"), std::string::npos)
        << lines.out;

    const Finished json = RunPorts({"--json"}, environment);
    EXPECT_EQ(json.status, 0) << json.err;
    const std::string parsed = ParsedByPython(json.out, device);
    EXPECT_EQ(parsed.substr(0, parsed.find("ports ")), "[3] True True None\n") << json.out;
}

TEST(PortsCommandTest, ComVariableNamingNoDeviceIsShownAsNotPresent) {
    const std::string device = "/dev/vr52-no-such-port";
    const Finished json = RunPorts({"--json"}, {"VR52_COM2=" + device});
    const std::string parsed = ParsedByPython(json.out, device);
    EXPECT_EQ(parsed.substr(0, parsed.find("ports ")), "[2] False None None\n") << json.out;
    // The device of COM-2 alone does not count as a port: the status follows the others.
    const bool othersListed = parsed.find("ports 1\n") == std::string::npos;
    EXPECT_EQ(json.status, othersListed ? 0 : 1);
}

TEST(PortsCommandTest, NoPortAtAllSaysWhatToCheck) {
    const Finished json = RunPorts({"--json"}, {});
    if (ParsedByPython(json.out, "") != "ports 0\n") {
        GTEST_SKIP() << "this machine has serial ports: " << json.out;
    }
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err,
              "vr52: ports: no serial ports found: plug in the adapter, check the cable, and see "
              "`dmesg` for its driver (ttyUSB/ttyACM)\n");
    const Finished lines = RunPorts({}, {});
    EXPECT_EQ(lines.status, 1);
    // Only where the window's ports lead.
    EXPECT_EQ(lines.out.rfind("COM-1: /dev/ttyUSB0 (default)\n", 0), 0u) << lines.out;
    EXPECT_EQ(lines.err, json.err);
}

TEST(PortsCommandTest, ArgumentsAndOutputErrors) {
    const Finished unknown = RunPorts({"--port", "1"}, {});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    // One line that names the option and where the help is, not the whole usage.
    EXPECT_EQ(unknown.err, "vr52: ports: unknown option '--port'; see 'vr52 ports --help'\n");

    const Finished help = RunPorts({"--help"}, {});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: vr52 ports [--json]\n", 0), 0u) << help.out;

    for (const char* arguments : {"", " --json", " --help"}) {
        SCOPED_TRACE(arguments);
        const test::ShellResult full =
            test::RunShell(std::string("\"$VR52\" ports") + arguments + " >/dev/full");
        EXPECT_EQ(full.status, 5);
        EXPECT_EQ(full.err, "vr52: ports: write error: No space left on device\n");
    }
}

}  // namespace
}  // namespace vr52::test
