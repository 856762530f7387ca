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
#ifdef _WIN32
    wchar_t path[32768];
    const auto length = GetModuleFileNameW(nullptr, path, std::size(path));
    if (length == 0 || length == std::size(path)) return {};
    return std::filesystem::path(std::wstring(path, length)).parent_path();
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path();
#endif
}

}  // namespace

int RunLineProgram(char** argv) {
    const std::filesystem::path folder = OwnFolder();
    // Never a program of that name from wherever the user happens to be.
    if (folder.empty()) {
        std::fprintf(stderr, "vr52: %s: cannot tell which folder vr52 runs from\n", argv[1]);
        return kCannotRun;
    }
    // Beside this program in the build tree, in VR52_LINE_PROGRAM_DIR once installed. Each is
    // simply tried: a look at the file first could be refused where running it is not.
    const std::string candidates[] = {
        (folder / kLineProgramName).string(),
        (folder / VR52_LINE_PROGRAM_DIR / kLineProgramName).lexically_normal().string()};
    const std::string* failed = nullptr;
    int error = 0;
    for (const std::string& program : candidates) {
#ifdef _WIN32
        const intptr_t status = _spawnv(_P_WAIT, program.c_str(), argv);
        if (status != -1) return static_cast<int>(status);
#else
        ::execv(program.c_str(), argv);
#endif
        // The first failure that is not a plain absence says most.
        if (failed == nullptr || (error == ENOENT && errno != ENOENT)) {
            failed = &program;
            error = errno;
        }
    }
    std::fprintf(stderr, "vr52: %s: cannot run %s: %s\n", argv[1], failed->c_str(),
                 std::strerror(error));
    return kCannotRun;
}

}  // namespace vr52
