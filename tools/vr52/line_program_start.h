#pragma once

// How `vr52` finds and starts its line program: each system's side in line_program_NAME.cpp.

#include <filesystem>
#include <optional>
#include <string>

namespace vr52::line_program {

// The line program's file name.
extern const char kProgramName[];

// Where this program runs from; empty when the system does not tell.
std::filesystem::path OwnFolder();

// Runs `program` with `argv`: in this process's place where the system allows, so that this
// returns only when it could not be started, else waiting for its end. Its exit status, or
// nullopt with errno set when it could not be started.
std::optional<int> Start(const std::string& program, char** argv);

}  // namespace vr52::line_program
