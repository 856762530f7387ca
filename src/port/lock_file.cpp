#include "port/lock_file.h"

#include <cctype>
#include <vector>

namespace vr52 {

namespace {

std::string_view Trimmed(std::string_view text) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<LockOwner> ParseLockOwner(std::string_view contents) {
    std::vector<std::string_view> lines;
    while (!contents.empty() && lines.size() < 3) {
        const std::size_t end = contents.find('\n');
        lines.push_back(Trimmed(contents.substr(0, end)));
        contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
    }
    // Nine digits: every process id of the system, and no overflow.
    if (lines.empty() || lines[0].empty() || lines[0].size() > 9) return std::nullopt;
    LockOwner owner;
    for (const char c : lines[0]) {
        if (c < '0' || c > '9') return std::nullopt;
        owner.pid = owner.pid * 10 + (c - '0');
    }
    if (owner.pid <= 0) return std::nullopt;
    if (lines.size() > 1) owner.program = lines[1];
    if (lines.size() > 2) owner.host = lines[2];
    return owner;
}

LockFileState RemoveStaleLockFile(const std::string& path) {
    return LookAtLockFile(path).state;
}

}  // namespace vr52
