#pragma once

// The assignment files as the system lets them be found, looked at, read and written: each
// system's side in port_assignment_NAME.cpp. Paths are UTF-8.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vr52::assignment_files {

// The folder that holds the user's configuration: $XDG_CONFIG_HOME (when absolute) or
// ~/.config; on Windows %APPDATA%.
std::string UserConfigFolder();

// The system's configuration folders, first one first: $XDG_CONFIG_DIRS or /etc/xdg; on
// Windows %PROGRAMDATA%.
std::vector<std::string> SystemConfigFolders();

// What joins the parts of a path: '/', on Windows '\'.
char PathSeparator();

// What ends the lines of a file that is made new.
const char* NewFileLineEnd();

// Whether an assignment file stands at `path`; `problem` says why one that stands there
// cannot be read.
bool FileThere(const std::string& path, std::string& problem);

// The file's text; nullopt with `problem` set when it cannot be read.
std::optional<std::string> FileText(const std::string& path, std::string& problem);

// Puts `text` at `path` whole or not at all: written beside it, flushed to the disk, then put
// in its place, making the folder when missing. "" when done, else why not, as far as the
// system tells.
std::string WriteFileAtomically(const std::string& path, const std::string& text);

// Held while a file is read, changed and replaced, so that two changes at once do not lose
// one: on POSIX systems flock(2) on the folder that holds the file (the file itself is
// replaced, and a lock file left beside it would be one more file in the user's folder); on
// Windows LockFileEx on FILE.lock beside it.
class ChangeLock {
  public:
    virtual ~ChangeLock() = default;
};

// The lock for a change of `path`, making its folder when missing, waited for up to `wait`;
// nullptr with `problem` (the whole message) when it cannot be had.
std::unique_ptr<ChangeLock> LockForChange(const std::string& path, std::chrono::milliseconds wait,
                                          std::string& problem);

// Whether a device named in an assignment file is named in full, with its folder (not empty).
bool IsAbsoluteDevicePath(const std::string& device);

// Whether the device named in full is there now.
bool DeviceThere(const std::string& device);

}  // namespace vr52::assignment_files
