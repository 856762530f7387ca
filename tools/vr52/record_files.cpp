#include "record_files.h"

#include <cerrno>

#include "record_files_system.h"

namespace vr52 {

int AppendRecord(std::FILE* file, std::string_view text) {
    errno = 0;
    if (std::fflush(file) != 0) return errno != 0 ? errno : EIO;
    const std::optional<long long> end = EndOfRegularFile(file);
    std::size_t written = 0;
    const int error = WriteDescriptor(file, text, written);
    if (error != 0 && end && written > 0) CutBack(file, *end);
    return error;
}

std::string ReplaceableTargetProblem(const std::string& path) {
    switch (KindOfTarget(path)) {
        // Not there yet: made by the first replacement.
        case TargetKind::Absent:
        case TargetKind::Regular:
            return {};
        // The replacement takes the name itself: a link would become a file of its own, a
        // device, FIFO or folder would be gone from its place.
        case TargetKind::Link:
            return path + ": a symbolic link; name the file it leads to";
        case TargetKind::Other:
            break;
    }
    return path +
           ": not a regular file; the textfile is replaced whole, which would put a file in its "
           "place";
}

std::string ReplaceFileAtomically(const std::string& path, const std::string& text) {
    if (std::string problem = ReplaceableTargetProblem(path); !problem.empty()) return problem;
    if (std::string reason = WriteBesideAndReplace(path, text); !reason.empty()) {
        return path + ": " + reason;
    }
    return {};
}

}  // namespace vr52
