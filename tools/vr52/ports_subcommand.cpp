#include "ports_subcommand.h"

#include <QSerialPortInfo>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ports_listing.h"
#include "standard_streams.h"

namespace vr52 {
namespace {

constexpr char kUsage[] =
    "usage: vr52 ports [--json]\n"
    "Lists the serial ports: the device, its stable name under /dev/serial/by-id, description,\n"
    "maker, serial number, USB vendor and product ids, which port of the window opens it\n"
    "(COM-<N>: VR52_COM<N> if set, else /dev/ttyUSB<N-1>) and whether this user may open it\n"
    "(if not, which group to join, usually dialout). A device that a VR52_COM<N> names is\n"
    "listed even when the system does not list it (a pseudo-terminal), and marked as not\n"
    "present when it does not exist.\n"
    "  --json          one JSON array with one object per port: device, byId, description,\n"
    "                  manufacturer, serialNumber, vendorId and productId (4 hex digits),\n"
    "                  com (the window's port numbers), present, access, accessError; null\n"
    "                  where there is nothing to say\n"
    "Exit status: 0 a port is present; 1 none is (standard error says what to check); 2 bad\n"
    "arguments; 5 the output could not be written.\n";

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

}  // namespace

int RunPortsCommand(int argc, char** argv, std::FILE* out, std::FILE* err) {
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, out);
            return kPortsFound;
        }
        if (argument != "--json") {
            std::fprintf(err, "%sunknown argument '%s'\n%s", kPrefix, argv[i], kUsage);
            return kPortsBadArguments;
        }
        json = true;
    }
    const PortsOutput output = PresentPorts(MakeListing(SystemPorts(), kSerialByIdDirectory), json);
    errno = 0;
    if (std::fwrite(output.out.data(), 1, output.out.size(), out) != output.out.size() ||
        std::fflush(out) != 0) {
        ReportWriteError(err, "ports", errno);
        return kExitIoError;
    }
    if (!output.problem.empty()) std::fprintf(err, "%s%s\n", kPrefix, output.problem.c_str());
    return output.status;
}

int RunPortsCommand(int argc, char** argv) {
    return RunPortsCommand(argc, argv, stdout, stderr);
}

}  // namespace vr52
