#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "line_read.h"

namespace vr52 {

// A command-line option that is unknown, lacks its value or has a wrong one; the message
// says which ("--port: '7' is not a port number from 1 to 4"). The usage text follows the
// message unless the message alone says what to change (a wrong value).
class OptionError : public std::runtime_error {
  public:
    explicit OptionError(const std::string& message, bool showUsage = true)
        : std::runtime_error(message), showUsage_(showUsage) {}
    bool ShowUsage() const { return showUsage_; }

  private:
    bool showUsage_;
};

// "unknown argument 'ARG'", with the usage after it.
OptionError UnknownArgument(std::string_view argument);

// "PREFIXmessage" on `err`, and the usage when the error asks for it.
void ReportOptionError(std::FILE* err, std::string_view prefix, const OptionError& error,
                       std::string_view usage);

// The options that every command reading through the line knows:
//   --port N | --device PATH, --timeout MS, --retries N, --verbose
struct LineOptions {
    LineTarget target;
    LineReadSettings settings;
    bool verbose = false;

    // Takes argv[i] and, when it has one, its value (advancing i) if it is one of the options
    // above; false when it is not. Throws OptionError for a missing or wrong value.
    bool Take(int argc, char** argv, int& i);
    // After the last option: throws OptionError when --port and --device were both given.
    void Check() const;

  private:
    bool hasPort_ = false;
};

// The value of an option at argv[i + 1], advancing i; throws OptionError when there is none.
std::string_view OptionValue(int argc, char** argv, int& i);

// A whole decimal number from `min` to `max`, as an option's value; throws OptionError naming
// the option otherwise.
long long NumberOption(std::string_view option, std::string_view text, long long min,
                       long long max);

// The options' lines of the usage texts, for commands to include in theirs.
inline constexpr char kLineOptionsUsage[] =
    "  --port N        port 1 to 4 (default 1): VR52_COM<N>, else `vr52 ports --assign`'s\n"
    "                  entry, else /dev/ttyUSB<N-1>\n"
    "  --device PATH   a serial device to open instead of a numbered port\n"
    "  --timeout MS    how long after the request the whole reply may take (default 1000)\n"
    "  --retries N     try a read that got no reply or a wrong one N more times (default 0)\n"
    "  --verbose       the request and reply bytes in hex and how long each phase took\n";

}  // namespace vr52
