#include "port/port_assignment.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "port/link_address.h"
#include "port/port_assignment_files.h"
#include "port/port_assignment_format.h"
#include "port/port_names.h"
#include "texts/port_assignment_texts.h"

namespace vr52 {
namespace {

using assignment_files::DeviceThere;
using assignment_files::FileText;
using assignment_files::FileThere;
using assignment_files::IsAbsoluteDevicePath;

constexpr char kFolder[] = "vr52";
constexpr char kFileName[] = "ports.ini";

// What one file says of one port number.
struct FileEntry {
    bool decides = false;  // false: the file says nothing of it, the next source decides
    std::string device;    // "" when the entry cannot be used
    bool echo = false;
    std::string problem;
    bool rs485 = false;
};

using assignment_format::kEchoWord;
using assignment_format::kRs485Word;
using assignment_format::SameLetters;

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

FileEntry ReadEntry(const std::string& path, int number) {
    FileEntry entry;
    std::string problem;
    if (!FileThere(path, problem)) return entry;
    std::optional<std::string> text;
    if (problem.empty()) text = FileText(path, problem);
    if (!text) {
        // Unknown what it assigns: no port falls back to a device the user may have moved
        // away from.
        return {true, {}, false, FileProblemText(problem)};
    }
    const assignment_format::PortEntry port =
        assignment_format::ParseAssignmentFile(*text).ports[static_cast<std::size_t>(number - 1)];
    switch (port.state) {
        case assignment_format::PortEntry::State::Unnamed:
            return entry;
        case assignment_format::PortEntry::State::Unusable:
            return {true, {}, false, port.problem};
        case assignment_format::PortEntry::State::Named:
            break;
    }
    entry.decides = true;
    entry.echo = port.echo;
    entry.rs485 = port.rs485;
    const std::string& device = port.device;
    if (NamesNetworkLink(device)) {
        // No connection at a lookup: only its form is checked. A malformed link stays as
        // written, and its opening says what is wrong with it.
        entry.device = device;
        const LinkParse link = ParseLinkAddress(device);
        if (!link.address) entry.problem = BadLinkText(LinkProblemText(link.problem));
    } else if (!IsAbsoluteDevicePath(device)) {
        entry.problem = NotAbsolutePathText(device);
    } else {
        entry.device = device;
        if (!DeviceThere(device)) entry.problem = kNoSuchDeviceText;
    }
    return entry;
}

// vr52/ports.ini in `folder`, joined as the system joins paths.
std::string AssignmentFileIn(const std::string& folder) {
    const char separator = assignment_files::PathSeparator();
    return folder + separator + kFolder + separator + kFileName;
}

std::string UserFilePath() {
    return AssignmentFileIn(assignment_files::UserConfigFolder());
}

// The first vr52/ports.ini of the system's configuration folders; "" when none has one.
std::string SystemFilePath() {
    const std::string user = assignment_files::UserConfigFolder();
    for (const std::string& folder : assignment_files::SystemConfigFolders()) {
        if (folder == user) continue;
        const std::string path = AssignmentFileIn(folder);
        // One that cannot be looked at counts: the next folder's might assign another device.
        std::string problem;
        if (FileThere(path, problem)) return path;
    }
    return {};
}

AssignmentFile Inspect(const std::string& path) {
    AssignmentFile file;
    file.path = path;
    file.exists = FileThere(path, file.problem);
    if (!file.exists || !file.problem.empty()) return file;
    const std::optional<std::string> text = FileText(path, file.problem);
    if (!text) return file;
    const std::vector<std::string> faults = assignment_format::ParseAssignmentFile(*text).faults;
    if (!faults.empty()) file.problem = FirstOfFaultsText(faults.front(), faults.size() - 1);
    return file;
}

}  // namespace

const char* PortSourceText(PortSource source) {
    switch (source) {
        case PortSource::Environment:
            return kSourceEnvironmentText;
        case PortSource::UserFile:
            return kSourceUserFileText;
        case PortSource::SystemFile:
            return kSourceSystemFileText;
        case PortSource::Default:
            break;
    }
    return kSourceDefaultText;
}

// The environment's VR52_COM<n>: the device, and ",echo" and ",rs485" after it in either
// order. Only those known words are taken off, so that any other comma stays part of the device
// as given.
void FromEnvironment(const std::string& configured, PortAssignment& assignment) {
    std::string device = configured;
    while (true) {
        const std::size_t comma = device.rfind(',');
        if (comma == std::string::npos) break;
        const std::string word = Trimmed(device.substr(comma + 1));
        if (!assignment.echo && SameLetters(word, kEchoWord)) {
            assignment.echo = true;
        } else if (!assignment.rs485 && SameLetters(word, kRs485Word)) {
            assignment.rs485 = true;
        } else {
            break;
        }
        device = Trimmed(device.substr(0, comma));
    }
    assignment.device = device;
    assignment.source = PortSource::Environment;
    if (NamesNetworkLink(device)) {
        const LinkParse link = ParseLinkAddress(device);
        if (!link.address) assignment.problem = BadLinkText(LinkProblemText(link.problem));
    } else if (!DeviceThere(device)) {
        assignment.problem = kNoSuchDeviceText;
    }
}

PortAssignment AssignedPort(int number) {
    PortAssignment assignment;
    const std::string configured = PortEnvironmentDevice(number);
    if (!configured.empty()) {
        FromEnvironment(configured, assignment);
        return assignment;
    }
    for (const auto& [path, source] : {std::pair{UserFilePath(), PortSource::UserFile},
                                       std::pair{SystemFilePath(), PortSource::SystemFile}}) {
        FileEntry entry = ReadEntry(path, number);
        if (!entry.decides) continue;
        assignment.device = std::move(entry.device);
        assignment.echo = entry.echo;
        assignment.rs485 = entry.rs485;
        assignment.source = source;
        assignment.file = path;
        assignment.problem = std::move(entry.problem);
        return assignment;
    }
    assignment.device = DefaultPortDeviceName(number);
    return assignment;
}

bool IsUnusableDevice(const std::string& device) {
    return device.empty();
}

std::string UnusableEntryDescription(const PortAssignment& assignment) {
    return UnusableEntryText(PortSourceText(assignment.source), assignment.file,
                             assignment.problem);
}

bool PortDeviceThere(const std::string& device) {
    return DeviceThere(device);
}

std::string AssignedPortDevice(int number) {
    return AssignedPort(number).device;
}

bool AssignedPortEchoes(int number) {
    return AssignedPort(number).echo;
}

std::optional<Rs485Settings> AssignedPortRs485(int number) {
    if (!AssignedPort(number).rs485) return std::nullopt;
    return Rs485Settings{};
}

AssignmentFile UserAssignmentFile() {
    return Inspect(UserFilePath());
}

AssignmentFile SystemAssignmentFile() {
    return Inspect(SystemFilePath());
}

std::string WriteUserAssignment(int number, const std::string& device, bool echo, bool rs485,
                                std::chrono::milliseconds lockWait) {
    const std::string path = UserFilePath();
    // Nothing to remove: no file, nor its folder, is made for it.
    std::string problem;
    if (device.empty() && !FileThere(path, problem) && problem.empty()) return {};
    // Read, changed and replaced under the lock: a change made meanwhile is not lost.
    const std::unique_ptr<assignment_files::ChangeLock> lock =
        assignment_files::LockForChange(path, lockWait, problem);
    if (!lock) return problem;
    const bool exists = FileThere(path, problem);
    if (!problem.empty()) return CannotChangeFileText(path, problem);
    if (device.empty() && !exists) return {};
    std::string text;
    if (exists) {
        std::optional<std::string> read = FileText(path, problem);
        if (!read) return CannotChangeFileText(path, problem);
        text = std::move(*read);
    }
    const std::optional<std::string> edited = assignment_format::WithAssignment(
        text, number, device, echo, rs485, assignment_files::NewFileLineEnd());
    if (!edited) {
        return CannotChangeFileText(path,
                                    assignment_format::ParseAssignmentFile(text).faults.front());
    }
    if (exists && *edited == text) return {};
    // Nothing is written that the reading would refuse: every port would fail.
    if (edited->size() > assignment_format::kMaxFileBytes) {
        return WouldBeTooLargeText(path, assignment_format::kMaxFileBytes / 1024);
    }
    const assignment_format::ParsedFile check = assignment_format::ParseAssignmentFile(*edited);
    if (!check.faults.empty()) {
        // What the user wrote wrong stays theirs to put right (the entry that this change
        // replaces may have been it).
        if (!assignment_format::ParseAssignmentFile(text).faults.empty()) {
            return CannotChangeFileText(
                path, FirstOfFaultsText(check.faults.front(), check.faults.size() - 1));
        }
        return WouldNotReadBackText(path, check.faults.front());
    }
    assignment_format::PortEntry meant;
    if (!device.empty()) {
        meant = {assignment_format::PortEntry::State::Named, device, echo, {}, rs485};
    }
    if (check.ports[static_cast<std::size_t>(number - 1)] != meant) {
        return WouldNotReadBackText(path, ReadsBackOtherwiseText(number));
    }
    const std::string cause = assignment_files::WriteFileAtomically(path, *edited);
    if (!cause.empty()) return CannotWriteFileText(path, cause);
    return {};
}

}  // namespace vr52
