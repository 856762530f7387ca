// Any bytes as what /proc tells of a process that holds a port, all of it the process's own
// choice: the name chosen for it is the one the rules allow, and shown it is valid UTF-8
// without a control character and at most its bound; an fdinfo file's pseudo-terminal index
// is accepted only as a number that reads back to the text it came from.
//
// Input: byte 0 the comm file's length, byte 1 the exe link's, then the comm file, the exe
// link and the cmdline file; the whole input is also an fdinfo file.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "port/device_holders.h"
#include "shown_text.h"
#include "texts/port_error_texts.h"

namespace {

void Check(bool ok, const char* what, std::string_view text) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s for an input of %zu bytes\n", what, text.size());
    std::abort();
}

std::string_view BaseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void CheckName(std::string_view comm, std::string_view exe, std::string_view cmdline,
               std::string_view input) {
    const std::string program = vr52::ProgramName(comm, exe, cmdline);
    std::string_view name = comm;
    if (name.ends_with('\n')) name.remove_suffix(1);
    if (!name.empty() && name.size() < 15) {
        Check(program == name, "a whole name was replaced", input);
    } else {
        Check(program.starts_with(name), "the chosen name does not begin as the kept one", input);
        std::string_view file = exe;
        if (file.ends_with(" (deleted)")) file.remove_suffix(10);
        const std::string_view first = cmdline.substr(0, cmdline.find('\0'));
        const bool fromFile = program == BaseName(file);
        const bool fromArgument =
            cmdline.find('\0') != std::string_view::npos && program == BaseName(first);
        Check(program == name || fromFile || fromArgument, "the name comes from nowhere", input);
    }

    const std::string shown = vr52::ForeignWordText(program);
    Check(vr52::fuzz::Showable(shown), "a shown name is not plain text", input);
    Check(shown.size() <= vr52::kForeignWordBytes + 3, "a shown name is too long", input);
    // A name that is plain text and fits is shown as it is.
    if (vr52::fuzz::Showable(program) && program.size() <= vr52::kForeignWordBytes) {
        Check(shown == program, "a plain name was changed", input);
    }
    Check(vr52::fuzz::Showable(vr52::DeviceHeldByText("/dev/ttyUSB0", 1234, program)),
          "the message on a held device is not plain text", input);
}

void CheckTtyIndex(std::string_view info) {
    const std::optional<unsigned> index = vr52::TtyIndexOfFdInfo(info);
    if (!index) return;
    // The value on the key's line, without the blanks before it and its leading zeros.
    const std::size_t key = info.find("tty-index:");
    Check(key != std::string_view::npos && (key == 0 || info[key - 1] == '\n'),
          "an index without its key at a line's start", info);
    std::string_view value = info.substr(key + 10);
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    value = value.substr(0, value.find('\n'));
    while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
    Check(value == std::to_string(*index), "the index does not read back as its text", info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckTtyIndex(input);
    if (size < 2) return 0;
    std::string_view rest = input.substr(2);
    const std::string_view comm = rest.substr(0, std::min<std::size_t>(data[0], rest.size()));
    rest.remove_prefix(comm.size());
    const std::string_view exe = rest.substr(0, std::min<std::size_t>(data[1], rest.size()));
    rest.remove_prefix(exe.size());
    CheckName(comm, exe, rest, input);
    return 0;
}
