#include "shell_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vr52::cli_test {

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
    return ::testing::TempDir() + "vr52-cli-" + name;
}

ShellResult RunShell(const std::string& script) {
    const std::string scriptPath = ScratchPath("script.sh");
    const std::string errPath = ScratchPath("script.err");
    std::ofstream(scriptPath, std::ios::binary) << script << '\n';
    const std::string command = "env VR52='" VR52_EXECUTABLE "' LC_ALL=C timeout 120 sh '" +
                                scriptPath + "' 2>'" + errPath + "'";
    const int raw = std::system(command.c_str());
    ShellResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.err = FileText(errPath);
    return result;
}

}  // namespace vr52::cli_test
