#include "support/sim_process.h"

#include <optional>
#include <stdexcept>

namespace vr52::test {
namespace {

std::vector<std::string> SimCommand(const std::vector<std::string>& options) {
    std::vector<std::string> command{SimExecutable()};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

const test::ChildOptions kSimStart = test::ChildOptions().InheritInput().Promptly();

}  // namespace

std::string SimExecutable() {
    return VR52_SIM_EXECUTABLE;
}

SimProcess::SimProcess(const std::vector<std::string>& options)
    : child_(SimCommand(options), kSimStart) {
    const std::optional<std::string> ready = child_.ReadLine(kHangLimit);
    if (!ready) {
        child_.Terminate();
        throw std::runtime_error("vr52-sim did not become ready; its log:\n" + child_.ErrorText());
    }
    devicePath_ = *ready;
}

SimRun RunSimToEnd(const std::vector<std::string>& options) {
    return test::RunToEnd(SimCommand(options), kSimStart);
}

}  // namespace vr52::test
