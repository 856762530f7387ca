#include "record_files.h"

#include <cerrno>
#include <cstring>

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

RecordFile OpenRecordFile(const std::string& path, ExistingRecords existing,
                          const RecordFileStart& start) {
    RecordFile records;
    OpenedOutput opened = OpenOutputFile(path, existing == ExistingRecords::Replace);
    records.problem = std::move(opened.problem);
    if (opened.file == nullptr) return records;
    const std::optional<long long> end = opened.regular ? EndOfRegularFile(opened.file) : 0;
    auto fail = [&](OutputProblem problem) {
        std::fclose(opened.file);
        records.problem = std::move(problem);
        return records;
    };
    if (!end) return fail(OutputProblem::Error(path + ": " + std::strerror(EIO)));
    if (*end > 0) {
        const std::optional<std::string> first = ReadAt(opened.file, 0, start.text.size());
        const std::optional<std::string> last = ReadAt(opened.file, *end - 1, 1);
        if (!first || !last) return fail(OutputProblem::Error(path + ": " + std::strerror(EIO)));
        // Another program's file, or ours with other columns (--texts, an older version):
        // records added to it would be read under the wrong names.
        if (*first != start.text) {
            return fail(OutputProblem::Refused(
                path + ": " +
                (start.isHeader ? "its first line is not the header of these records"
                                : "it does not begin with a record of these") +
                " (another program's file, or other columns); name another "
                "file, or give --replace to start it anew"));
        }
        // A crash in the middle of a record: the next one starts on a line of its own rather
        // than glued to the rest.
        if (*last != "\n") {
            if (const int error = AppendRecord(opened.file, start.lineEnd); error != 0) {
                return fail(OutputProblem::Error(path + ": " + std::strerror(error)));
            }
            records.endedCutLine = true;
        }
        records.holdsRecords = true;
    }
    records.file = opened.file;
    return records;
}

std::string TargetKindProblem(const std::string& path, TargetKind kind) {
    switch (kind) {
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

std::string ReplaceableTargetProblem(const std::string& path) {
    return TargetKindProblem(path, KindOfTarget(path));
}

std::string ReplaceFileAtomically(const std::string& path, const std::string& text) {
    ReplacedFile file(path);
    if (const OutputProblem problem = file.Open(); !problem.None()) {
        return problem.refused.empty() ? problem.error : problem.refused;
    }
    return file.Replace(text);
}

}  // namespace vr52
