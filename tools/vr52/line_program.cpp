#include "line_program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "line_program_start.h"

namespace vr52 {
namespace {

constexpr int kCannotRun = 127;

}  // namespace

int RunLineProgram(char** argv) {
    // Where this program runs from: the line program lies beside it in the build tree and in
    // VR52_LINE_PROGRAM_DIR (relative to it) once installed.
    const std::filesystem::path folder = line_program::OwnFolder();
    // Never a program of that name from wherever the user happens to be.
    if (folder.empty()) {
        std::fprintf(stderr, "vr52: %s: cannot tell which folder vr52 runs from\n", argv[1]);
        return kCannotRun;
    }
    // Beside this program in the build tree, in VR52_LINE_PROGRAM_DIR once installed. Each is
    // simply tried: a look at the file first could be refused where running it is not.
    const std::string candidates[] = {
        (folder / line_program::kProgramName).string(),
        (folder / VR52_LINE_PROGRAM_DIR / line_program::kProgramName).lexically_normal().string()};
    const std::string* failed = nullptr;
    int error = 0;
    for (const std::string& program : candidates) {
        if (const std::optional<int> status = line_program::Start(program, argv)) return *status;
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
