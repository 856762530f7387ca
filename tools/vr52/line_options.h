#pragma once

#include <string>

#include "command_options.h"
#include "line_read.h"

namespace vr52 {

// The options that every command reading through the line knows:
//   --port N | --device PATH, --timeout DURATION, --retries N, --echo, --rs485,
//   --rs485-delays BEFORE,AFTER, --verbose
struct LineOptions {
    LineTarget target;
    LineReadSettings settings;
    bool verbose = false;

    // Adds the options above to a command's.
    void AddTo(CommandLine& commandLine);
    // After the last option: throws OptionError when --port and --device were both given.
    void Check() const;

  private:
    bool hasPort_ = false;
};

// The options' lines of the usage texts, for commands to include in theirs. Made of constants
// only, so that a usage text at namespace scope may use it.
std::string LineOptionsUsage();

}  // namespace vr52
