#pragma once

#include <string>

#include "command_options.h"
#include "line_read.h"

namespace vr52 {

// The options that every command reading through the line knows:
//   --port N | --device PATH, --timeout DURATION, --retries N, --verbose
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

// The options' lines of the usage texts, for commands to include in theirs.
inline constexpr char kLineOptionsUsage[] =
    "  --port N        port 1 to 4 (default 1): VR52_COM<N>, else `vr52 ports --assign`'s\n"
    "                  entry, else /dev/ttyUSB<N-1>\n"
    "  --device PATH   a serial device to open instead of a numbered port\n"
    "  --timeout MS    how long after the request the whole reply may take (default 1000)\n"
    "  --retries N     try a read that got no reply or a wrong one N more times (default 0)\n"
    "  --verbose       the request and reply bytes in hex and how long each phase took\n";

}  // namespace vr52
