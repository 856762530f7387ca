#pragma once

// The assignment files as the system lets them be looked at, read and written: each system's
// side in port_assignment_NAME.cpp.

#include <optional>
#include <string>

namespace vr52::assignment_files {

// Whether an assignment file stands at `path`; `problem` says why one that stands there
// cannot be read.
bool FileThere(const std::string& path, std::string& problem);

// The file's text; nullopt with `problem` set when it cannot be read.
std::optional<std::string> FileText(const std::string& path, std::string& problem);

// Why the file at `path` could not be written, as far as the system tells.
std::string WriteFailureCause(const std::string& path);

// Whether a device named in an assignment file is named in full, with its folder (not empty).
bool IsAbsoluteDevicePath(const std::string& device);

}  // namespace vr52::assignment_files
