#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "line_program.h"

namespace vr52 {
namespace {

constexpr int kCannotRun = 127;
const char kProgramName[] = "vr52-line";

std::filesystem::path OwnFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path();
}

// Puts `program` in this process's place; returns only when it could not, with errno set.
void Start(const std::string& program, char** argv) {
    ::execv(program.c_str(), argv);
}

}  // namespace

int RunLineProgram(char** argv) {
    // Where this program runs from: the line program lies beside it in the build tree and in
    // VR52_LINE_PROGRAM_DIR (relative to it) once installed.
    const std::filesystem::path folder = OwnFolder();
    // Never a program of that name from wherever the user happens to be.
    if (folder.empty()) {
        std::fprintf(stderr, "vr52: %s: cannot tell which folder vr52 runs from\n", argv[1]);
        return kCannotRun;
    }
    // Beside this program in the build tree, in VR52_LINE_PROGRAM_DIR once installed. Each is
    // simply tried: a look at the file first could be refused where running it is not.
    const std::string candidates[] = {
        (folder / kProgramName).string(),
        (folder / VR52_LINE_PROGRAM_DIR / kProgramName).lexically_normal().string()};
    const std::string* failed = nullptr;
    int error = 0;
    for (const std::string& program : candidates) {
        Start(program, argv);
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
