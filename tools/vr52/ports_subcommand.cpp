#include "ports_subcommand.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "line_options.h"
#include "port/link_address.h"
#include "port/port_assignment.h"
#include "ports_listing.h"
#include "ports_system.h"
#include "standard_streams.h"
#include "texts/port_error_texts.h"
#include "texts/rs485_texts.h"

namespace vr52 {
namespace {

constexpr char kPrefix[] = "vr52: ports: ";

const std::string kUsage =
    std::string(ports_system::kUsageHead) +
    "  --json          one JSON object: ports, an array with one object per port (device,\n"
    "                  byId, description, manufacturer, serialNumber, vendorId and productId\n"
    "                  (4 hex digits), com (the window's port numbers), present, access,\n"
    "                  accessError); com, an array with one object per COM-<N> (number,\n"
    "                  device, echo, rs485, source, file, problem); files, the user and system "
    "file\n"
    "                  (path, exists, problem); null where there is nothing to say\n" +
    ports_system::kUsageTail;

// --assign N DEVICE [--echo] [--rs485] (`device` set) or --unassign N.
int ChangeAssignment(int number, const std::optional<std::string>& device, bool echo, bool rs485,
                     std::FILE* out, std::FILE* err) {
    std::string stored;
    if (device && rs485 && NamesNetworkLink(*device)) {
        // Every opening would refuse it.
        std::fprintf(err, "%s--rs485: %s: %s\n", kPrefix, device->c_str(), kLinkNoRs485Text);
        return kPortsBadArguments;
    }
    if (device && NamesNetworkLink(*device)) {
        // Its form only: the gateway may well be off or elsewhere while it is assigned.
        const LinkParse link = ParseLinkAddress(*device);
        if (!link.address) {
            const std::string problem = MalformedLinkText(*device, LinkProblemText(link.problem));
            std::fprintf(err, "%s--assign: %s\n", kPrefix, problem.c_str());
            return kPortsBadArguments;
        }
        stored = *device;
    } else if (device) {
        std::string problem;
        const std::optional<std::string> toStore = ports_system::DeviceToStore(*device, problem);
        if (!toStore) {
            std::fprintf(err, "%s%s\n", kPrefix, problem.c_str());
            return kPortsBadArguments;
        }
        stored = *toStore;
    }
    const PortAssignment before = AssignedPort(number);
    const std::string problem = WriteUserAssignment(number, stored, echo, rs485);
    if (!problem.empty()) {
        std::fprintf(err, "%s%s\n", kPrefix, problem.c_str());
        return kPortsFileError;
    }
    // Where the port leads now: the environment may still outrank the file.
    CommandOutput output("ports", out, err);
    output.Write(ComLine(number, AssignedPort(number)));
    // The entry is written whole, as the command says it: an echo that it no longer says is
    // told, since reads through an adapter that does echo would then fail.
    if (device && !echo && before.echo && before.source == PortSource::UserFile) {
        std::fprintf(err, "%sCOM-%d: the echo word is gone; --echo keeps it\n", kPrefix, number);
    }
    // The same for the RS-485 mode: the UART would no longer switch the direction.
    if (device && !rs485 && before.rs485 && before.source == PortSource::UserFile) {
        std::fprintf(err, "%sCOM-%d: the rs485 word is gone; --rs485 keeps it\n", kPrefix, number);
    }
    return output.Status(kPortsFound);
}

}  // namespace

int RunPortsCommand(int argc, char** argv, std::FILE* out, std::FILE* err) {
    bool json = false;
    bool echo = false;
    bool rs485 = false;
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
    commandLine.Flag("--echo", echo);
    commandLine.Flag("--rs485", rs485);
    if (const auto status = commandLine.Parse(argc, argv, out, err, kPortsBadArguments)) {
        return *status;
    }
    if (assignNumber != 0 && json) {
        return commandLine.Refuse(
            OptionError("--json lists; it does not go with --assign or --unassign"), err,
            kPortsBadArguments);
    }
    if (echo && !assignDevice) {
        return commandLine.Refuse(OptionError("--echo goes with --assign N DEVICE"), err,
                                  kPortsBadArguments);
    }
    if (rs485 && !assignDevice) {
        return commandLine.Refuse(OptionError("--rs485 goes with --assign N DEVICE"), err,
                                  kPortsBadArguments);
    }
    if (assignNumber != 0) {
        return ChangeAssignment(assignNumber, assignDevice, echo, rs485, out, err);
    }
    const std::vector<PortEntry> entries =
        MakeListing(ports_system::ListedPorts(), ports_system::kStableNameFolder);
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
