#include "reader/port_assignment.h"

#include <fcntl.h>
#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "reader/port_names.h"

namespace vr52 {
namespace {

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

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The file's text; nullopt with `problem` set when it cannot be read.
std::optional<std::string> FileText(const std::string& path, std::string& problem) {
    QFile file(QString::fromStdString(path));
    QByteArray text;
    if (file.open(QIODevice::ReadOnly)) text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        problem = "cannot be read: " + file.errorString().toStdString();
        return std::nullopt;
    }
    return text.toStdString();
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

// The path that a spoilt entry opens: in a folder named after the file, which nothing makes,
// so that the opening fails as for any missing port (a path below the file itself would fail
// with "Not a directory" instead).
std::string NoDevice(const std::string& path, int number) {
    return path + ".unusable/" + Key(number);
}

std::string FileProblem(const std::string& text) {
    const auto bad = BadLines(text);
    if (bad.empty()) return {};
    return "syntax error in line " + std::to_string(bad.front().first) + ": '" +
           bad.front().second + "' (expected [ports] and COM<N>=DEVICE lines)";
}

FileEntry ReadEntry(const std::string& path, int number) {
    FileEntry entry;
    if (path.empty() || !Exists(path)) return entry;
    std::string problem;
    const std::optional<std::string> text = FileText(path, problem);
    if (!text) {
        // Unknown what it assigns: no port falls back to a device the user may have moved
        // away from.
        return {true, NoDevice(path, number), "the file " + problem};
    }
    for (const auto& [line, content] : BadLines(*text)) {
        if (NamesPort(content, number)) {
            return {true, NoDevice(path, number),
                    "line " + std::to_string(line) + " cannot be read: '" + content +
                        "' (expected COM" + std::to_string(number) + "=DEVICE)"};
        }
    }
    // What Qt could read of a file with a syntax error still counts.
    const QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    const QVariant value =
        settings.value(QString(kGroup) + '/' + QString::fromStdString(Key(number)));
    // Qt makes a list of a value with unquoted commas.
    const std::string device =
        Trimmed((value.typeId() == QMetaType::QStringList ? value.toStringList().join(',')
                                                          : value.toString())
                    .toStdString());
    // As with VR52_COM<n>: empty is not set.
    if (device.empty()) return entry;
    entry.decides = true;
    // Windows names its ports COM7, without a folder.
    const bool absolute =
#ifdef _WIN32
        true;
#else
        device.front() == '/';
#endif
    if (!absolute) {
        entry.device = NoDevice(path, number);
        entry.problem = "'" + device + "' is not an absolute path";
    } else {
        entry.device = device;
        if (!Exists(device)) entry.problem = "no such device";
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
        if (Exists(path)) return path;
    }
    return {};
}

AssignmentFile Inspect(const std::string& path) {
    AssignmentFile file;
    file.path = path;
    file.exists = !path.empty() && Exists(path);
    if (!file.exists) return file;
    const std::optional<std::string> text = FileText(path, file.problem);
    if (text) file.problem = FileProblem(*text);
    return file;
}

// Why Qt could not write the file at `path`: it says only that it failed, so its steps are
// done once more to learn the system's reason (a full disk, a read-only or missing folder).
std::string WriteFailureCause(const std::string& path) {
    const std::filesystem::path target(path);
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return error.message();
    constexpr char kUnknown[] = "check that its folder exists and is writable";
#ifdef _WIN32
    return kUnknown;
#else
    std::string probe =
        (target.parent_path() / ("." + target.filename().native())).string() + ".XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    // As much as Qt had to write: the file as it is, and a line more.
    std::string unreadable;
    const std::string block = FileText(path, unreadable).value_or("") + std::string(256, '\n');
    int cause = 0;
    for (std::size_t written = 0; cause == 0 && written < block.size();) {
        const ssize_t n = ::write(fd, block.data() + written, block.size() - written);
        if (n < 0 && errno != EINTR) cause = errno;
        if (n > 0) written += static_cast<std::size_t>(n);
    }
    if (cause == 0 && ::fsync(fd) != 0) cause = errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return cause != 0 ? std::strerror(cause) : kUnknown;
#endif
}

}  // namespace

const char* PortSourceText(PortSource source) {
    switch (source) {
        case PortSource::Environment:
            return "environment";
        case PortSource::UserFile:
            return "user file";
        case PortSource::SystemFile:
            return "system file";
        case PortSource::Default:
            break;
    }
    return "default";
}

PortAssignment AssignedPort(int number) {
    PortAssignment assignment;
    const std::string configured = PortEnvironmentDevice(number);
    if (!configured.empty()) {
        assignment.device = configured;
        assignment.source = PortSource::Environment;
        if (!Exists(configured)) assignment.problem = "no such device";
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
        return "cannot change " + file.path + ": " + file.problem + "; correct or remove it first";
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
        return "cannot write " + file.path + ": " + WriteFailureCause(file.path);
    }
    return {};
}

}  // namespace vr52
