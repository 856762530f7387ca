#include "ports_subcommand.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "line_options.h"
#include "port/port_assignment.h"
#include "ports_listing.h"
#include "ports_system.h"
#include "standard_streams.h"

namespace vr52 {
namespace {

constexpr char kPrefix[] = "vr52: ports: ";

const std::string kUsage =
    std::string(ports_system::kUsageHead) +
    "  --json          one JSON object: ports, an array with one object per port (device,\n"
    "                  byId, description, manufacturer, serialNumber, vendorId and productId\n"
    "                  (4 hex digits), com (the window's port numbers), present, access,\n"
    "                  accessError); com, an array with one object per COM-<N> (number,\n"
    "                  device, source, file, problem); files, the user and system file (path,\n"
    "                  exists, problem); null where there is nothing to say\n" +
    ports_system::kUsageTail;

// --assign N DEVICE (`device` set) or --unassign N.
int ChangeAssignment(int number, const std::optional<std::string>& device, std::FILE* out,
                     std::FILE* err) {
    std::string stored;
    if (device) {
        std::string problem;
        const std::optional<std::string> toStore = ports_system::DeviceToStore(*device, problem);
        if (!toStore) {
            std::fprintf(err, "%s%s\n", kPrefix, problem.c_str());
            return kPortsBadArguments;
        }
        stored = *toStore;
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
