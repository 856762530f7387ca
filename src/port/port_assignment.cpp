#include "port/port_assignment.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "port/port_assignment_files.h"
#include "port/port_names.h"
#include "texts/port_assignment_texts.h"

namespace vr52 {
namespace {

using assignment_files::FileText;
using assignment_files::FileThere;
using assignment_files::IsAbsoluteDevicePath;
using assignment_files::WriteFailureCause;

constexpr char kRelativePath[] = "vr52/ports.ini";
constexpr char kGroup[] = "ports";

// What one file says of one port number.
struct FileEntry {
    bool decides = false;  // false: the file says nothing of it, the next source decides
    std::string device;
    std::string problem;
};

std::string Key(int number) {
    return "COM" + std::to_string(number);
}

// Devices: whether one is there now.
bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A value as Qt's INI format writes it: parts in double quotes, backslash escapes, a ';'
// outside quotes starting a comment, and a list's items joined by ',' without the blanks Qt
// skips after each comma.
std::string IniValue(const std::string& raw) {
    std::string value;
    bool quoted = false;
    bool afterComma = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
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
            value += ',';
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
    return value;
}

// What [ports] says of `key` in the INI text: the last such line's value; "" when none.
std::string GroupValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    std::string group;
    std::string value;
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
            value = IniValue(Trimmed(trimmed.substr(equals + 1)));
        }
    }
    return value;
}

// The lines that Qt's INI reader skips, by number from 1: neither a comment (';'), a group
// ("[ports]") nor KEY=VALUE. Found here, since Qt says only that the file has a format error,
// and only when it parses the file, which it does once per process until the file changes.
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
        return {true, NoDevice(path, number), FileProblemText(problem)};
    }
    for (const auto& [line, content] : BadLines(*text)) {
        if (NamesPort(content, number)) {
            return {true, NoDevice(path, number), PortLineUnreadableText(line, content, number)};
        }
    }
    // What can be read of a file with a syntax error still counts. Parsed here, from the
    // bytes read with a bound, rather than by QSettings, which reads the whole file itself.
    const std::string device = Trimmed(GroupValue(*text, Key(number)));
    // As with VR52_COM<n>: empty is not set.
    if (device.empty()) return entry;
    entry.decides = true;
    if (!IsAbsoluteDevicePath(device)) {
        entry.device = NoDevice(path, number);
        entry.problem = NotAbsolutePathText(device);
    } else {
        entry.device = device;
        if (!Exists(device)) entry.problem = kNoSuchDeviceText;
    }
    return entry;
}

std::string UserFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
           "/" + kRelativePath;
}

// The first vr52/ports.ini of the system's configuration folders; "" when none has one.
std::string SystemFilePath() {
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        if (folder == user) continue;
        const std::string path = folder.toStdString() + "/" + kRelativePath;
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

PortAssignment AssignedPort(int number) {
    PortAssignment assignment;
    const std::string configured = PortEnvironmentDevice(number);
    if (!configured.empty()) {
        assignment.device = configured;
        assignment.source = PortSource::Environment;
        if (!Exists(configured)) assignment.problem = kNoSuchDeviceText;
        return assignment;
    }
    for (const auto& [path, source] : {std::pair{UserFilePath(), PortSource::UserFile},
                                       std::pair{SystemFilePath(), PortSource::SystemFile}}) {
        FileEntry entry = ReadEntry(path, number);
        if (!entry.decides) continue;
        assignment.device = std::move(entry.device);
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

std::string AssignedPortDevice(int number) {
    return AssignedPort(number).device;
}

AssignmentFile UserAssignmentFile() {
    return Inspect(UserFilePath());
}

AssignmentFile SystemAssignmentFile() {
    return Inspect(SystemFilePath());
}

std::string WriteUserAssignment(int number, const std::string& device) {
    const AssignmentFile file = UserAssignmentFile();
    if (!file.problem.empty()) {
        return CannotChangeFileText(file.path, file.problem);
    }
    // Nothing to remove: no file is made for it.
    if (device.empty() && !file.exists) return {};
    QSettings settings(QString::fromStdString(file.path), QSettings::IniFormat);
    const QString key = QString(kGroup) + '/' + QString::fromStdString(Key(number));
    if (device.empty()) {
        settings.remove(key);
    } else {
        settings.setValue(key, QString::fromStdString(device));
    }
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        return CannotWriteFileText(file.path, WriteFailureCause(file.path));
    }
    return {};
}

}  // namespace vr52
