#pragma once

// What the record files need of the system; record_files_posix.cpp and record_files_win.cpp
// give it.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "record_files.h"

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

// Up to `size` bytes of the regular file from `offset`, the next write still going to its end;
// nullopt when it cannot be read.
std::optional<std::string> ReadAt(std::FILE* file, long long offset, std::size_t size);

// `path` opened for records, by the rules of OpenRecordFile but for what a file holds: a
// regular file for reading too, at its end, emptied with `empty`.
struct OpenedOutput {
    std::FILE* file = nullptr;
    OutputProblem problem;
    bool regular = false;
};
OpenedOutput OpenOutputFile(const std::string& path, bool empty);

enum class TargetKind { Absent, Regular, Link, Other };

// Why a target of that kind cannot be replaced, or "".
std::string TargetKindProblem(const std::string& path, TargetKind kind);

// What the name `path` is, the link itself and not what it leads to; Absent also when that
// cannot be told (writing tells why).
TargetKind KindOfTarget(const std::string& path);

}  // namespace vr52
