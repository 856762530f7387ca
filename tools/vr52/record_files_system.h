#pragma once

// What the record files need of the system; record_files_unix.cpp and record_files_win.cpp
// give it.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace vr52 {

// Where the next write to `file`'s descriptor goes when it appends to a regular file; nullopt
// for anything else (a terminal, a pipe, a device), and for a file written somewhere before its
// end, whose rest is not ours to cut.
std::optional<long long> EndOfRegularFile(std::FILE* file);

// Writes `text` to `file`'s descriptor, past the stream's buffer. Returns 0 or the error
// number; `written` counts what went out before it failed.
int WriteDescriptor(std::FILE* file, std::string_view text, std::size_t& written);

// Cuts the regular file back to `end` bytes, the next write going there; nothing when that
// fails (the failed write is reported anyway).
void CutBack(std::FILE* file, long long end);

enum class TargetKind { Absent, Regular, Link, Other };

// What the name `path` is, the link itself and not what it leads to; Absent also when that
// cannot be told (writing tells why).
TargetKind KindOfTarget(const std::string& path);

// Writes `text` into a new file of its own in `path`'s folder, puts it on disk and then moves
// it over `path` in one step; the new file is removed again when anything fails. Returns "" or
// the system's reason.
std::string WriteBesideAndReplace(const std::string& path, const std::string& text);

}  // namespace vr52
