#include "ports_subcommand.h"

#include <sys/stat.h>

#include <QSerialPortInfo>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "line_options.h"
#include "port/port_assignment.h"
#include "ports_listing.h"
#include "standard_streams.h"

namespace vr52 {
namespace {

constexpr char kUsage[] =
    "usage: vr52 ports [--json]\n"
    "       vr52 ports --assign N DEVICE | --unassign N\n"
    "Lists the serial ports: the device, its stable name under /dev/serial/by-id, description,\n"
    "maker, serial number, USB vendor and product ids, which port of the window opens it\n"
    "and whether this user may open it (if not, which group to join, usually dialout). A\n"
    "device that a COM-<N> names is listed even when the system does not list it (a\n"
    "pseudo-terminal), and marked as not present when it does not exist. Then where each\n"
    "COM-<N> leads and why: VR52_COM<N> in the environment, else the user's file\n"
    "($XDG_CONFIG_HOME/vr52/ports.ini, ~/.config by default), else the system's\n"
    "(/etc/xdg/vr52/ports.ini), else the default /dev/ttyUSB<N-1>; and what is wrong with\n"
    "a file that cannot be used.\n"
    "  --json          one JSON object: ports, an array with one object per port (device,\n"
    "                  byId, description, manufacturer, serialNumber, vendorId and productId\n"
    "                  (4 hex digits), com (the window's port numbers), present, access,\n"
    "                  accessError); com, an array with one object per COM-<N> (number,\n"
    "                  device, source, file, problem); files, the user and system file (path,\n"
    "                  exists, problem); null where there is nothing to say\n"
    "  --assign N DEVICE\n"
    "                  point COM-<N> (1 to 4) at DEVICE in the user's file, by its stable\n"
    "                  /dev/serial/by-id name when it has one, e.g.\n"
    "                  vr52 ports --assign 1 /dev/serial/by-id/usb-FTDI_...-if00-port0\n"
    "  --unassign N    remove COM-<N> from the user's file\n"
    "Exit status: 0 a port is present, or the file was changed; 1 none is (standard error\n"
    "says what to check); 2 bad arguments, no such DEVICE or one that is no character\n"
    "device; 3 the user's file could not be changed; 5 the output could not be written.\n";

constexpr char kPrefix[] = "vr52: ports: ";

std::string Text(const QString& text) {
    return text.toStdString();
}

std::vector<ListedPort> SystemPorts() {
    std::vector<ListedPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        ListedPort port;
        port.device = Text(info.systemLocation());
        port.description = Text(info.description());
        port.manufacturer = Text(info.manufacturer());
        port.serialNumber = Text(info.serialNumber());
        if (info.hasVendorIdentifier()) port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier()) port.productId = info.productIdentifier();
        ports.push_back(std::move(port));
    }
    return ports;
}

// --assign N DEVICE (`device` set) or --unassign N.
int ChangeAssignment(int number, const std::optional<std::string>& device, std::FILE* out,
                     std::FILE* err) {
    std::string stored;
    if (device) {
        // Followed through links: the stable by-id names are links to the device.
        struct stat status {};
        if (device->empty() || ::stat(device->c_str(), &status) != 0) {
            std::fprintf(err, "%s--assign: no such device '%s'\n", kPrefix, device->c_str());
            return kPortsBadArguments;
        }
        if (!S_ISCHR(status.st_mode)) {
            std::fprintf(err, "%s--assign: '%s' is not a serial device (not a character device)\n",
                         kPrefix, device->c_str());
            return kPortsBadArguments;
        }
        stored = DeviceToAssign(*device, kSerialByIdDirectory);
    }
    const std::string problem = WriteUserAssignment(number, stored);
    if (!problem.empty()) {
        std::fprintf(err, "%s%s\n", kPrefix, problem.c_str());
        return kPortsFileError;
    }
    // Where the port leads now: the environment may still outrank the file.
    CommandOutput output("ports", out, err);
    output.Write(ComLine(number, AssignedPort(number)));
    return output.Status(kPortsFound);
}

}  // namespace

int RunPortsCommand(int argc, char** argv, std::FILE* out, std::FILE* err) {
    bool json = false;
    int assignNumber = 0;
    std::optional<std::string> assignDevice;
    CommandLine commandLine("ports", kUsage);
    commandLine.Flag("--json", json);
    // One change a run: the second --assign or --unassign is refused.
    const auto takeNumber = [&](const char* option, const std::string& value) {
        if (assignNumber != 0) throw OptionError(std::string(option) + ": one change at a time");
        assignNumber = static_cast<int>(NumberOption(option, value, 1, 4));
    };
    commandLine.Values("--assign", 1, 2, [&](const std::vector<std::string>& values) {
        takeNumber("--assign", values.front());
        if (values.size() < 2) throw OptionError("--assign needs a device after N");
        assignDevice = values.back();
    });
    commandLine.Value("--unassign",
                      [&](const std::string& value) { takeNumber("--unassign", value); });
    if (const auto status = commandLine.Parse(argc, argv, out, err, kPortsBadArguments)) {
        return *status;
    }
    if (assignNumber != 0 && json) {
        return commandLine.Refuse(
            OptionError("--json lists; it does not go with --assign or --unassign"), err,
            kPortsBadArguments);
    }
    if (assignNumber != 0) return ChangeAssignment(assignNumber, assignDevice, out, err);
    const std::vector<PortEntry> entries = MakeListing(SystemPorts(), kSerialByIdDirectory);
    PortsOutput output = PresentPorts(entries, json);
    const ComSection section = ReadComSection();
    if (json) {
        Json document = {{"ports", PortsJson(entries)}};
        AppendMembers(document, ComSectionJson(section));
        output.out = JsonLine(document);
    } else {
        if (!output.out.empty()) output.out += '\n';
        output.out += PresentComSection(section);
    }
    if (!CommandOutput("ports", out, err).Write(output.out)) return kExitIoError;
    if (!output.problem.empty()) std::fprintf(err, "%s%s\n", kPrefix, output.problem.c_str());
    return output.status;
}

int RunPortsCommand(int argc, char** argv) {
    return RunPortsCommand(argc, argv, stdout, stderr);
}

}  // namespace vr52
