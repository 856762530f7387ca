#include <process.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "line_program_start.h"

namespace vr52::line_program {

const char kProgramName[] = "vr52-line.exe";

std::filesystem::path OwnFolder() {
    wchar_t path[32768];
    const auto length = GetModuleFileNameW(nullptr, path, std::size(path));
    if (length == 0 || length == std::size(path)) return {};
    return std::filesystem::path(std::wstring(path, length)).parent_path();
}

// Windows cannot put another program in this process's place: it is waited for instead.
std::optional<int> Start(const std::string& program, char** argv) {
    const intptr_t status = _spawnv(_P_WAIT, program.c_str(), argv);
    if (status != -1) return static_cast<int>(status);
    return std::nullopt;
}

}  // namespace vr52::line_program
