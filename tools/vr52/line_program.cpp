#include "line_program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vr52 {
namespace {

constexpr int kCannotRun = 127;

#ifdef _WIN32
constexpr char kLineProgramName[] = "vr52-line.exe";
#else
constexpr char kLineProgramName[] = "vr52-line";
#endif

// Where this program runs from: the line program lies beside it in the build tree and in
// VR52_LINE_PROGRAM_DIR (relative to it) once installed.
std::filesystem::path OwnFolder() {
    std::error_code error;
#ifdef _WIN32
    wchar_t path[32768];
    const auto length = GetModuleFileNameW(nullptr, path, std::size(path));
    if (length == 0 || length == std::size(path)) return {};
    return std::filesystem::path(std::wstring(path, length)).parent_path();
#else
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path();
#endif
}

std::filesystem::path FindLineProgram() {
    const std::filesystem::path folder = OwnFolder();
    std::error_code error;
    for (const std::filesystem::path& candidate :
         {folder / kLineProgramName, folder / VR52_LINE_PROGRAM_DIR / kLineProgramName}) {
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate.lexically_normal();
        }
    }
    return folder / VR52_LINE_PROGRAM_DIR / kLineProgramName;
}

}  // namespace

int RunLineProgram(char** argv) {
    const std::string program = FindLineProgram().string();
#ifdef _WIN32
    const intptr_t status = _spawnv(_P_WAIT, program.c_str(), argv);
    if (status != -1) return static_cast<int>(status);
#else
    ::execv(program.c_str(), argv);
#endif
    const int error = errno;
    std::fprintf(stderr, "vr52: %s: cannot run %s: %s\n", argv[1], program.c_str(),
                 std::strerror(error));
    return kCannotRun;
}

}  // namespace vr52
