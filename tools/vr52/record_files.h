#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vr52 {

// Files that others read while `vr52 poll` writes them: a log followed with `tail -f`, a
// textfile that a collector reads at any moment.

// Writes `text` at once, past the stream's buffer, and returns 0 or the error number. A text
// that cannot be written whole into a regular file is cut off again where the file ended before
// it (a full disk), so that the file holds whole records only; a terminal, a pipe, a device or
// a file written somewhere before its end is left as the failed write left it.
int AppendRecord(std::FILE* file, std::string_view text);

// Why the file at `path` cannot be replaced, or "": a path that exists must be a regular file,
// not a device, FIFO or folder (the rename would put a file in its place) and not a symbolic
// link (the rename would replace the link, not what it leads to). On Windows a folder, and a
// reparse point as a link.
std::string ReplaceableTargetProblem(const std::string& path);

// Puts `text` in place of the file at `path` so that a reader sees the old file or the new one,
// never a part: a new file with a random name (".<name>.XXXXXX") in the same folder, mode 0644
// (the collector runs as another user; on Windows the folder's permissions), synced, then
// renamed over it; removed again when anything fails. Returns an empty string, or what failed:
// "<path>: <the system's reason>", or ReplaceableTargetProblem.
std::string ReplaceFileAtomically(const std::string& path, const std::string& text);

}  // namespace vr52
