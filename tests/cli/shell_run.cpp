#include "shell_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "support/child_process.h"
#include "support/own_environment.h"

namespace vr52::test {
namespace {

// Far beyond any normal run: only a hang reaches it.
constexpr std::chrono::minutes kScriptLimit{2};

}  // namespace

std::string FileText(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

std::string ScratchPath(const std::string& what) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name() + "-" + what;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    // In this process's own folder: another run of the same test beside it has its own.
    return (ProcessScratch() / ("vr52-cli-" + name)).string();
}

ShellResult RunShell(const std::string& script) {
    const std::string scriptPath = ScratchPath("script.sh");
    std::ofstream(scriptPath, std::ios::binary) << script << '\n';
    const test::Finished run = test::RunToEnd({"/bin/sh", scriptPath},
                                              test::ChildOptions()
                                                  .With({"VR52=" VR52_EXECUTABLE, "LC_ALL=C"})
                                                  .InheritInput()
                                                  .InheritOutput(),
                                              kScriptLimit);
    return {run.status, run.err};
}

}  // namespace vr52::test
