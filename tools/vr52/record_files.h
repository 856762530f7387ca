#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vr52 {

// Files that others read while `vr52 poll` writes them: a log followed with `tail -f`, a
// textfile that a collector reads at any moment. Their paths are walked as careful system
// tools walk them: a link at the file is refused, and so (for the records) is a folder on the
// way that another user could change; what was checked is held open, so that a folder swapped
// afterwards cannot redirect the writes.

// Writes `text` at once, past the stream's buffer, and returns 0 or the error number. A text
// that cannot be written whole into a regular file is cut off again where the file ended before
// it (a full disk), so that the file holds whole records only; a terminal, a pipe, a device or
// a file written somewhere before its end is left as the failed write left it.
int AppendRecord(std::FILE* file, std::string_view text);

// Why an output is not written, told before the first read: `refused` (exit status 2) for what
// the caller must change (a link, another user's folder, another program's file), `error` (5)
// for what the system refused (no such folder, no permission). Each names the path.
struct OutputProblem {
    std::string refused;
    std::string error;
    bool None() const { return refused.empty() && error.empty(); }
    static OutputProblem Refused(std::string why) { return {std::move(why), {}}; }
    static OutputProblem Error(std::string why) { return {{}, std::move(why)}; }
};

// What --output does with a file of records that is there already.
enum class ExistingRecords {
    Append,   // the records go on after those in it, as a logger's do
    Replace,  // the file starts anew (--replace)
};

// What a file of one stream format begins with.
struct RecordFileStart {
    std::string text;          // its first bytes; "" for a format that has none to check
    bool isHeader = false;     // `text` is a header line that a new or empty file is given
    std::string_view lineEnd;  // what ends a record, and so a last line that was cut short
};

// The --output file of CSV or JSON lines, opened for writing at its end.
struct RecordFile {
    std::FILE* file = nullptr;  // nullptr when `problem` says why
    OutputProblem problem;
    bool holdsRecords = false;  // the records go on after others: no header again
    bool endedCutLine = false;  // its last line had no end (a crash): it was ended first
};

// Opens `path` for records: a new file is made with mode 0644 (less the umask) and nobody's
// link followed (O_CREAT|O_EXCL|O_NOFOLLOW). An existing regular file is appended to when it
// begins with `start.text` (an empty one gets the header), and refused otherwise; with
// Replace it is emptied. A file that is no regular file (a device, a FIFO) is written as it
// is. Refused before anything is written: a symbolic link at `path`, a file of another user
// or with other names (hard links), and a folder on the way that belongs to another user than
// root or the caller or that others may write (without the sticky bit of /tmp).
RecordFile OpenRecordFile(const std::string& path, ExistingRecords existing,
                          const RecordFileStart& start);

// Why the file at `path` cannot be replaced, or "": a path that exists must be a regular file,
// not a device, FIFO or folder (the rename would put a file in its place) and not a symbolic
// link (the rename would replace the link, not what it leads to). On Windows a folder, and a
// reparse point as a link.
std::string ReplaceableTargetProblem(const std::string& path);

// A file that is replaced whole, again and again (the textfile): its folder opened once and
// held where the system allows (POSIX), each folder on the way opened relative to the one
// before without following another user's link, so that a folder swapped for a link or for
// another user's folder afterwards cannot redirect it. The textfile's own folder may be
// written by its group (the collector's, as the README sets it up): nothing in it is opened,
// a new name is made in it and renamed over the file.
class ReplacedFile {
  public:
    explicit ReplacedFile(std::string path);
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Opens the folder and looks at the file (ReplaceableTargetProblem).
    OutputProblem Open();

    // Puts `text` in place of the file so that a reader sees the old file or the new one,
    // never a part: a new file with a random name (".<name>.XXXXXX") in the same folder, mode
    // 0644 (the collector runs as another user; on Windows the folder's permissions), synced,
    // then renamed over it; removed again when anything fails. Returns an empty string, or what
    // failed: "<path>: <the system's reason>", or ReplaceableTargetProblem. Only after Open.
    std::string Replace(const std::string& text);

    struct Held;  // what the system keeps of the folder

  private:
    std::string path_;
    std::unique_ptr<Held> held_;
};

// Open and Replace in one, for one replacement.
std::string ReplaceFileAtomically(const std::string& path, const std::string& text);

}  // namespace vr52
