#pragma once

#include <string>

namespace vr52::test {

// What a shell script run by RunShell came to.
struct ShellResult {
    int status = -1;  // exit status of the script, 128 + the signal number when one ended it
    std::string err;  // the script's standard error
};

// Runs `script` with /bin/sh, the built vr52 in $VR52 and LC_ALL=C. A script still running
// after two minutes, far beyond any normal run, is killed (status 137) and its standard error
// says so: a hang fails the test instead of stalling it.
ShellResult RunShell(const std::string& script);

// Text of a file, empty when there is none.
std::string FileText(const std::string& path);

// A path for a scratch file of the running test, unique per test program run, test and `what`.
std::string ScratchPath(const std::string& what);

}  // namespace vr52::test
