#include "ports_listing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <tuple>
#include <utility>

#include "json_output.h"
#include "port/link_address.h"
#include "port/port_access.h"
#include "port/port_names.h"
#include "ports_system.h"
#include "texts/port_assignment_texts.h"
#include "texts/port_error_texts.h"

namespace vr52 {
namespace {

constexpr int kComNumbers = 4;

// ttyS2 before ttyS10: the name without its trailing number, then the number's length, then
// the number.
bool NameOrder(const std::string& a, const std::string& b) {
    auto split = [](const std::string& name) {
        const std::size_t digits = name.find_last_not_of("0123456789") + 1;
        return std::make_tuple(name.substr(0, digits), name.size() - digits, name.substr(digits));
    };
    return split(a) < split(b);
}

bool HasCom(const std::vector<PortEntry>& entries, int number) {
    return std::any_of(entries.begin(), entries.end(), [number](const PortEntry& entry) {
        return std::find(entry.comNumbers.begin(), entry.comNumbers.end(), number) !=
               entry.comNumbers.end();
    });
}

// Whether COM-`number`'s device was named by someone, rather than by the default rule.
bool ComNamed(int number) {
    return AssignedPort(number).source != PortSource::Default;
}

std::string ComList(const std::vector<int>& numbers) {
    std::string text;
    for (const int number : numbers) {
        if (!text.empty()) text += ", ";
        text += "COM-";
        text += std::to_string(number);
    }
    return text;
}

std::string Hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
    return text;
}

void AppendLine(std::string& out, const char* label, const std::string& value) {
    if (value.empty()) return;
    out += "  ";
    out += label;
    out += ": ";
    out += value;
    out += '\n';
}

// The window's ports that open the entry, or how to make one of them do so.
std::string WindowPortText(const PortEntry& entry) {
    if (!entry.comNumbers.empty()) return ComList(entry.comNumbers);
    std::string text = "none (VR52_COM<N>=";
    text += entry.port.device;
    text += " makes it COM-<N>)";
    return text;
}

void AppendEntryLines(std::string& out, const PortEntry& entry) {
    const ListedPort& port = entry.port;
    out += port.device;
    out += '\n';
    AppendLine(out, "by-id", entry.stableName);
    AppendLine(out, "description", port.description);
    AppendLine(out, "maker", port.manufacturer);
    AppendLine(out, "serial number", port.serialNumber);
    if (port.vendorId) AppendLine(out, "USB vendor id", Hex4(*port.vendorId));
    if (port.productId) AppendLine(out, "USB product id", Hex4(*port.productId));
    AppendLine(out, "window port", WindowPortText(entry));
    if (!entry.present) {
        AppendLine(out, "present", "no, there is no such device");
        return;
    }
    std::string access = AccessProblem(entry);
    access.insert(0, access.empty() ? "yes" : "no: ");
    AppendLine(out, "access", access);
}

// A JSON string, or null for an empty text.
Json TextOrNull(const std::string& text) {
    return text.empty() ? Json() : Json(text);
}

Json IdOrNull(const std::optional<std::uint16_t>& id) {
    return id ? Json(Hex4(*id)) : Json();
}

Json EntryJson(const PortEntry& entry) {
    const ListedPort& port = entry.port;
    Json object = {{"device", port.device},
                   {"byId", TextOrNull(entry.stableName)},
                   {"description", TextOrNull(port.description)},
                   {"manufacturer", TextOrNull(port.manufacturer)},
                   {"serialNumber", TextOrNull(port.serialNumber)},
                   {"vendorId", IdOrNull(port.vendorId)},
                   {"productId", IdOrNull(port.productId)},
                   {"com", entry.comNumbers},
                   {"present", entry.present}};
    if (!entry.present) {
        object["access"] = nullptr;
        object["accessError"] = nullptr;
        return object;
    }
    const std::string problem = AccessProblem(entry);
    object["access"] = problem.empty();
    object["accessError"] = TextOrNull(problem);
    return object;
}

void AppendComLine(std::string& out, int number, const PortAssignment& port) {
    out += "COM-";
    out += std::to_string(number);
    out += ": ";
    // A spoilt entry names no device: its problem says what is wrong.
    out += port.device.empty() ? kNoDeviceText : port.device;
    // As the assignment file writes it.
    if (port.echo) out += ", echo";
    if (port.rs485) out += ", rs485";
    out += " (";
    out += PortSourceText(port.source);
    if (port.source == PortSource::Environment) {
        out += ' ';
        out += PortEnvironmentVariable(number);
    } else if (!port.file.empty()) {
        out += ' ';
        out += port.file;
    }
    out += ')';
    if (!port.problem.empty()) {
        out += ": ";
        out += port.problem;
    }
    out += '\n';
}

void AppendFileLine(std::string& out, const char* label, const AssignmentFile& file) {
    out += label;
    out += ": ";
    if (file.path.empty()) {
        out += ports_system::kNoSystemFileText;
        out += '\n';
        return;
    }
    out += file.path;
    if (!file.exists) {
        out += " (none)";
    } else if (!file.problem.empty()) {
        out += ": ";
        out += file.problem;
    }
    out += '\n';
}

Json FileJson(const AssignmentFile& file) {
    return {{"path", TextOrNull(file.path)},
            {"exists", file.exists},
            {"problem", TextOrNull(file.problem)}};
}

}  // namespace

std::string StableName(const std::string& device, const std::filesystem::path& directory) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(device, error);
    if (error) return {};
    std::vector<std::string> names;
    for (const auto& link : std::filesystem::directory_iterator(directory, error)) {
        std::error_code linkError;
        if (!link.is_symlink(linkError)) continue;
        if (std::filesystem::canonical(link.path(), linkError) == target && !linkError) {
            names.push_back(link.path().string());
        }
    }
    if (names.empty()) return {};
    return *std::min_element(names.begin(), names.end());
}

std::string DeviceToAssign(const std::string& device, const std::filesystem::path& directory) {
    const std::filesystem::path path = std::filesystem::absolute(device).lexically_normal();
    if (path.parent_path() == directory) return path.string();
    const std::string stable = StableName(path.string(), directory);
    return stable.empty() ? path.string() : stable;
}

std::vector<int> ComNumbersOf(const std::string& device) {
    const std::string target = ports_system::DeviceKey(device);
    std::vector<int> numbers;
    for (int number = 1; number <= kComNumbers; ++number) {
        const std::string assigned = AssignedPortDevice(number);
        if (!assigned.empty() && ports_system::DeviceKey(assigned) == target) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

std::string AccessProblem(const PortEntry& entry) {
    const int error = entry.accessError;
    if (error == 0) return {};
    const std::string reason = std::strerror(error);
    // As a refused opening is told (port_errors.h): a rights problem names the group to join
    // where joining it would help.
    if (error == EACCES || error == EPERM || error == EROFS) {
        return AccessRefusedMessage(entry.port.device, reason, entry.group);
    }
    return CannotOpenText(entry.port.device, reason);
}

std::vector<PortEntry> MakeListing(std::vector<ListedPort> listed,
                                   const std::filesystem::path& byIdDirectory) {
    std::sort(listed.begin(), listed.end(), [](const ListedPort& a, const ListedPort& b) {
        return NameOrder(a.device, b.device);
    });
    std::vector<PortEntry> entries;
    auto add = [&](ListedPort port, bool present) {
        PortEntry entry;
        entry.stableName = present ? StableName(port.device, byIdDirectory) : std::string();
        entry.comNumbers = ComNumbersOf(port.device);
        entry.present = present;
        if (present) {
            entry.accessError = DeviceAccessError(port.device);
            entry.group = DeviceGroupAccessOf(port.device);
        }
        entry.port = std::move(port);
        entries.push_back(std::move(entry));
    };
    for (ListedPort& port : listed) add(std::move(port), true);
    // A port of the window that the system's list lacks: a pseudo-terminal, a device of a
    // driver that the list does not know, or a misspelt VR52_COM<n> or file entry.
    for (int number = 1; number <= kComNumbers; ++number) {
        if (HasCom(entries, number)) continue;
        ListedPort port;
        port.device = AssignedPortDevice(number);
        // A gateway over the network is no serial port, and a spoilt entry names none: its
        // COM-n line says all of it.
        if (port.device.empty() || NamesNetworkLink(port.device)) continue;
        if (PortDeviceThere(port.device)) {
            add(std::move(port), true);
        } else if (ComNamed(number)) {
            add(std::move(port), false);
        }
    }
    return entries;
}

Json PortsJson(const std::vector<PortEntry>& entries) {
    Json array = Json::array();
    for (const PortEntry& entry : entries) array.push_back(EntryJson(entry));
    return array;
}

PortsOutput PresentPorts(const std::vector<PortEntry>& entries, bool json) {
    PortsOutput output;
    if (json) {
        output.out = JsonLine(PortsJson(entries));
    } else {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i != 0) output.out += '\n';
            AppendEntryLines(output.out, entries[i]);
        }
    }
    const bool anyPresent = std::any_of(entries.begin(), entries.end(),
                                        [](const PortEntry& entry) { return entry.present; });
    if (!anyPresent) {
        output.problem = ports_system::kNoPortsText;
        output.status = 1;
    }
    return output;
}

std::string ComLine(int number, const PortAssignment& port) {
    std::string line;
    AppendComLine(line, number, port);
    return line;
}

ComSection ReadComSection() {
    ComSection section;
    for (int number = 1; number <= kComNumbers; ++number) {
        section.ports.push_back(AssignedPort(number));
    }
    section.userFile = UserAssignmentFile();
    section.systemFile = SystemAssignmentFile();
    return section;
}

std::string PresentComSection(const ComSection& section) {
    std::string out;
    for (std::size_t i = 0; i < section.ports.size(); ++i) {
        AppendComLine(out, static_cast<int>(i) + 1, section.ports[i]);
    }
    AppendFileLine(out, "user file", section.userFile);
    AppendFileLine(out, "system file", section.systemFile);
    return out;
}

Json ComSectionJson(const ComSection& section) {
    Json com = Json::array();
    for (std::size_t i = 0; i < section.ports.size(); ++i) {
        const PortAssignment& port = section.ports[i];
        com.push_back({{"number", i + 1},
                       {"device", TextOrNull(port.device)},
                       {"echo", port.echo},
                       {"rs485", port.rs485},
                       {"source", PortSourceText(port.source)},
                       {"file", TextOrNull(port.file)},
                       {"problem", TextOrNull(port.problem)}});
    }
    return {{"com", std::move(com)},
            {"files",
             {{"user", FileJson(section.userFile)}, {"system", FileJson(section.systemFile)}}}};
}

}  // namespace vr52
