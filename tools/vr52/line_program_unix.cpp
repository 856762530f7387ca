#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "line_program_start.h"

namespace vr52::line_program {

const char kProgramName[] = "vr52-line";

std::filesystem::path OwnFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path();
}

std::optional<int> Start(const std::string& program, char** argv) {
    ::execv(program.c_str(), argv);
    return std::nullopt;
}

}  // namespace vr52::line_program
