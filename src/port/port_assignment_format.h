#pragma once

// The assignment file's format, as bytes in and bytes out: no file, no system, so that it is
// the same on every system and can be fuzzed whole.
//
// Read as INI readers on both systems read such a file: the text in UTF-8 (a byte order mark
// skipped) or in UTF-16 with its mark (as Windows Notepad saves it); lines that end in CRLF,
// LF or CR; ';' and '#' start a comment line; the group [ports] and the keys COM1 to COM4
// without regard to case. A value is taken as written: a backslash is a backslash
// (C:\dev\x, \\.\COM4). Only inside double quotes, which keep a comma or a ';' in a path and
// which the writer puts around such a path, \\ \" \n \r and \t stand for what they escape, as
// the files written by every version hold them. After the device, ",echo" and ",rs485", in
// either order.
//
// Whatever cannot be read as that is a fault, never a silence: a fault in a line that names
// its port spoils that port; one that may be meant for any port spoils every port, and so does
// a text that cannot be decoded. Lines of other groups are not ours to read, but a line there
// that is no entry is still told.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vr52::assignment_format {

// An assignment file is short; a larger one is no assignment file, whatever it holds.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024;

inline constexpr int kPorts = 4;

// The words after a device, in the files and in VR52_COM<n>: its adapter hears its own
// requests (two-wire RS-485); its openings switch the kernel's RS-485 mode on (rs485_mode.h).
inline constexpr std::string_view kEchoWord = "echo";
inline constexpr std::string_view kRs485Word = "rs485";

// Equal without regard to case, as INI readers on both systems match groups, keys and words.
bool SameLetters(std::string_view a, std::string_view b);

// What the file says of one port.
struct PortEntry {
    enum class State {
        Unnamed,   // nothing: the next source decides
        Named,     // `device` (not empty), as written
        Unusable,  // the port must fail: `problem` says why
    };
    State state = State::Unnamed;
    std::string device;
    bool echo = false;
    std::string problem;
    bool rs485 = false;  // its openings switch the RS-485 mode on, with the default delays
    bool operator==(const PortEntry&) const = default;
};

// How the file's text is stored, kept by the writer.
enum class Encoding { Utf8, Utf8WithMark, Utf16Le, Utf16Be };

struct ParsedFile {
    std::array<PortEntry, kPorts> ports;  // COM1 first
    std::vector<std::string> faults;      // every fault, in the order of the lines
};

// What `bytes`, a whole assignment file, say of each port.
ParsedFile ParseAssignmentFile(std::string_view bytes);

// `bytes` with COM`number` set to `device` (and the echo word when `echo`, the rs485 word when
// `rs485`), or without it for
// an empty `device`. Every other line stays as it was, comments and other groups too, in the
// file's encoding; lines end as the file's first line does, in a file that has none with
// `newLineEnd`. nullopt when the file's text cannot be decoded.
std::optional<std::string> WithAssignment(std::string_view bytes, int number,
                                          const std::string& device, bool echo, bool rs485,
                                          std::string_view newLineEnd);

}  // namespace vr52::assignment_format
