#include "port/port_assignment.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "port/link_address.h"
#include "port/port_assignment_files.h"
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
constexpr char kGroup[] = "ports";

// What one file says of one port number.
struct FileEntry {
    bool decides = false;  // false: the file says nothing of it, the next source decides
    std::string device;
    bool echo = false;
    std::string problem;
};

// The word after the device that says its adapter hears its own requests (two-wire RS-485).
constexpr std::string_view kEchoWord = "echo";

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Key(int number) {
    return "COM" + std::to_string(number);
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A value as INI files written by Qt's settings hold it: parts in double quotes, backslash escapes,
// a ';' outside quotes starting a comment, and a list's items apart at each ',' outside quotes,
// without the blanks Qt skips around each comma. A device path that holds a comma is written in
// quotes, so that it stays one item.
std::vector<std::string> IniList(const std::string& raw) {
    std::vector<std::string> items(1);
    bool quoted = false;
    bool afterComma = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        std::string& value = items.back();
        const char c = raw[i];
        if (afterComma && !quoted && (c == ' ' || c == '\t')) continue;
        afterComma = false;
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            break;
        } else if (c == ',' && !quoted) {
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
            items.emplace_back();
            afterComma = true;
        } else if (c == '\\' && i + 1 < raw.size()) {
            const char next = raw[++i];
            switch (next) {
                case 'n':
                    value += '\n';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case 't':
                    value += '\t';
                    break;
                default:
                    value += next;  // \\, \", \' and anything else stand for themselves
            }
        } else {
            value += c;
        }
    }
    return items;
}

// What [ports] says of `key` in the INI text: the last such line's items; none when no line
// does.
std::vector<std::string> GroupValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    std::string group;
    std::vector<std::string> value;
    while (std::getline(lines, line)) {
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            group = trimmed.back() == ']' ? trimmed.substr(1, trimmed.size() - 2) : std::string();
            continue;
        }
        const std::size_t equals = trimmed.find('=');
        if (group != kGroup || equals == std::string::npos) continue;
        if (Trimmed(trimmed.substr(0, equals)) == key) {
            value = IniList(Trimmed(trimmed.substr(equals + 1)));
        }
    }
    return value;
}

// The lines that an INI reader skips, by number from 1: neither a comment (';'), a group
// ("[ports]") nor KEY=VALUE.
std::vector<std::pair<int, std::string>> BadLines(const std::string& text) {
    std::vector<std::pair<int, std::string>> bad;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed[0] == ';') continue;
        const bool fine =
            trimmed[0] == '[' ? trimmed.back() == ']' : trimmed.find('=') != std::string::npos;
        if (!fine) bad.emplace_back(number, trimmed);
    }
    return bad;
}

// Whether a bad line was meant for COM-`number` ("COM2 /dev/ttyACM0", "com2: ...").
bool NamesPort(const std::string& line, int number) {
    const std::string key = Key(number);
    if (line.size() < key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(line[i])) != key[i]) return false;
    }
    return line.size() == key.size() || !std::isdigit(static_cast<unsigned char>(line[key.size()]));
}

constexpr std::string_view kUnusable = ".unusable/COM";

// The path that a spoilt entry opens: in a folder named after the file, which nothing makes,
// so that the opening fails as for any missing port (a path below the file itself would fail
// with "Not a directory" instead). The port also knows it by its name (IsUnusableDevice): in
// a folder closed to the user the opening would fail as a refused access.
std::string NoDevice(const std::string& path, int number) {
    return path + std::string(kUnusable) + std::to_string(number);
}

std::string FileProblem(const std::string& text) {
    const auto bad = BadLines(text);
    if (bad.empty()) return {};
    return FileSyntaxErrorText(bad.front().first, bad.front().second);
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
        return {true, NoDevice(path, number), false, FileProblemText(problem)};
    }
    for (const auto& [line, content] : BadLines(*text)) {
        if (NamesPort(content, number)) {
            return {true, NoDevice(path, number), false,
                    PortLineUnreadableText(line, content, number)};
        }
    }
    // What can be read of a file with a syntax error still counts, from the bytes read with
    // a bound.
    const std::vector<std::string> items = GroupValue(*text, Key(number));
    const std::string device = items.empty() ? std::string() : Trimmed(items.front());
    // As with VR52_COM<n>: empty is not set.
    if (device.empty()) return entry;
    entry.decides = true;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const std::string word = Trimmed(items[i]);
        if (word.empty()) continue;  // Qt's list of one item ends with a comma
        if (SameLetters(word, kEchoWord)) {
            entry.echo = true;
            continue;
        }
        // Unknown what the user meant: no port opens without it.
        return {true, NoDevice(path, number), false, UnknownWordText(word)};
    }
    if (NamesNetworkLink(device)) {
        // No connection at a lookup: only its form is checked. A malformed link stays as
        // written, and its opening says what is wrong with it.
        entry.device = device;
        const LinkParse link = ParseLinkAddress(device);
        if (!link.address) entry.problem = BadLinkText(LinkProblemText(link.problem));
    } else if (!IsAbsoluteDevicePath(device)) {
        entry.device = NoDevice(path, number);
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

// `value` as a line of the file writes it, so that IniList reads it back as one item: in
// double quotes with backslash escapes when it holds what the reading would take apart.
std::string WrittenValue(const std::string& value) {
    const bool plain = value.empty() || (value.find_first_of("\"\\;,\r\n\t") == std::string::npos &&
                                         value.front() != ' ' && value.back() != ' ');
    if (plain) return value;
    std::string written = "\"";
    for (const char c : value) {
        switch (c) {
            case '"':
            case '\\':
                written += '\\';
                written += c;
                break;
            case '\n':
                written += "\\n";
                break;
            case '\r':
                written += "\\r";
                break;
            case '\t':
                written += "\\t";
                break;
            default:
                written += c;
        }
    }
    return written + '"';
}

// `text` with [ports] saying `key`=`value` (as the file writes it), or nothing of `key` for an
// empty value. Every other line stays as it was, comments and other groups too; new lines end
// as the file's first line does.
std::string WithAssignment(const std::string& text, const std::string& key,
                           const std::string& value) {
    struct Line {
        std::string content;  // without its line end
        std::string group;    // the group it stands in
        bool isKey = false;   // `key`=... in [ports]
    };
    std::vector<Line> lines;
    std::string group;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string content = text.substr(start, end - start);
        if (!content.empty() && content.back() == '\r') content.pop_back();
        start = end + 1;
        const std::string trimmed = Trimmed(content);
        bool isKey = false;
        if (!trimmed.empty() && trimmed[0] == '[') {
            group = trimmed.back() == ']' ? trimmed.substr(1, trimmed.size() - 2) : std::string();
        } else if (group == kGroup && !trimmed.empty() && trimmed[0] != ';' && trimmed[0] != '#') {
            const std::size_t equals = trimmed.find('=');
            isKey = equals != std::string::npos && Trimmed(trimmed.substr(0, equals)) == key;
        }
        lines.push_back({std::move(content), group, isKey});
    }
    const std::size_t firstEnd = text.find('\n');
    const std::string lineEnd = firstEnd == std::string::npos ? assignment_files::NewFileLineEnd()
                                : firstEnd > 0 && text[firstEnd - 1] == '\r' ? "\r\n"
                                                                             : "\n";
    const std::string entry = key + '=' + value;

    // The last such line decides when reading: it takes the new value, the others go.
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].isKey) last = i;
    }
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].isKey) {
            kept.push_back(lines[i].content);
        } else if (i == *last && !value.empty()) {
            kept.push_back(entry);
        }
    }
    bool appendedAtEnd = false;
    if (!last && !value.empty()) {
        // After the last line of the last [ports] group that is not blank; a new group at the
        // end when there is none.
        std::optional<std::size_t> after;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].group == kGroup && !Trimmed(lines[i].content).empty()) after = i;
        }
        if (after) {
            appendedAtEnd = *after + 1 == kept.size();
            kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(*after + 1), entry);
        } else {
            appendedAtEnd = true;
            if (!kept.empty() && !Trimmed(kept.back()).empty()) kept.emplace_back();
            kept.push_back(std::string("[") + kGroup + "]");
            kept.push_back(entry);
        }
    }
    std::string edited;
    for (const std::string& line : kept) edited += line + lineEnd;
    // A file without an end to its last line keeps it that way when that line stays last.
    if (!text.empty() && text.back() != '\n' && !lines.back().isKey && !appendedAtEnd) {
        edited.resize(edited.size() - lineEnd.size());
    }
    return edited;
}

AssignmentFile Inspect(const std::string& path) {
    AssignmentFile file;
    file.path = path;
    file.exists = FileThere(path, file.problem);
    if (!file.exists || !file.problem.empty()) return file;
    const std::optional<std::string> text = FileText(path, file.problem);
    if (text) file.problem = FileProblem(*text);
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

// The environment's VR52_COM<n>: the device, and ",echo" after it. Only that known word is
// taken off, so that any other comma stays part of the device as given.
void FromEnvironment(const std::string& configured, PortAssignment& assignment) {
    std::string device = configured;
    const std::size_t comma = device.rfind(',');
    if (comma != std::string::npos && SameLetters(Trimmed(device.substr(comma + 1)), kEchoWord)) {
        assignment.echo = true;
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
        assignment.source = source;
        assignment.file = path;
        assignment.problem = std::move(entry.problem);
        return assignment;
    }
    assignment.device = DefaultPortDeviceName(number);
    return assignment;
}

bool IsUnusableDevice(const std::string& device) {
    const std::size_t at = device.rfind(kUnusable);
    if (at == std::string::npos) return false;
    const std::string_view number = std::string_view(device).substr(at + kUnusable.size());
    return number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0])) != 0;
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

AssignmentFile UserAssignmentFile() {
    return Inspect(UserFilePath());
}

AssignmentFile SystemAssignmentFile() {
    return Inspect(SystemFilePath());
}

std::string WriteUserAssignment(int number, const std::string& device, bool echo) {
    const AssignmentFile file = UserAssignmentFile();
    if (!file.problem.empty()) {
        return CannotChangeFileText(file.path, file.problem);
    }
    // Nothing to remove: no file is made for it.
    if (device.empty() && !file.exists) return {};
    std::string text;
    if (file.exists) {
        std::string problem;
        std::optional<std::string> read = FileText(file.path, problem);
        if (!read) return CannotChangeFileText(file.path, problem);
        text = std::move(*read);
    }
    std::string written;
    if (!device.empty()) {
        written = WrittenValue(device);
        if (echo) {
            written += ',';
            written += kEchoWord;
        }
    }
    const std::string edited = WithAssignment(text, Key(number), written);
    if (file.exists && edited == text) return {};
    const std::string cause = assignment_files::WriteFileAtomically(file.path, edited);
    if (!cause.empty()) return CannotWriteFileText(file.path, cause);
    return {};
}

}  // namespace vr52
