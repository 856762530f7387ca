#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace vr52 {

// A command-line option whose value is wrong, or options that do not go together; the
// message says which ("--port: '7' is not a port number from 1 to 4"). The usage text follows
// the message unless the message alone says what to change (a wrong value).
class OptionError : public std::runtime_error {
  public:
    explicit OptionError(const std::string& message, bool showUsage = true)
        : std::runtime_error(message), showUsage_(showUsage) {}
    bool ShowUsage() const { return showUsage_; }

  private:
    bool showUsage_;
};

// A whole decimal number from `min` to `max`, as an option's value; throws OptionError naming
// the option otherwise.
long long NumberOption(std::string_view option, std::string_view text, long long min,
                       long long max);

// A duration from `min` to `max` in whole milliseconds: a decimal number and its unit, ms, s,
// m or h ("500ms", "0.5s", "2s", "1m"). A bare number counts in `bareUnit`; without one it is
// refused. Throws OptionError: "OPTION: 'TEXT' is not a duration from MIN to MAX such as
// 500ms, 2s or 1m", with MIN and MAX in their largest whole unit.
std::chrono::milliseconds DurationOption(std::string_view option, std::string_view text,
                                         std::chrono::milliseconds min,
                                         std::chrono::milliseconds max,
                                         std::optional<std::chrono::milliseconds> bareUnit);

// The value of --timeout, the bound on a reply: a duration from 1ms to 10m, a bare number in
// milliseconds ("1000"), which is told as a whole number when it is wrong.
std::chrono::milliseconds TimeoutOption(std::string_view text);

// The options of one command, parsed by CLI11: `--name VALUE` and `--name=VALUE`; --help and
// --version wherever they stand; an unknown option or a missing value answered in one line
// that names it and where the help is. Values are handed over as they come, in the order
// given, so the first wrong one is the one told.
class CommandLine {
  public:
    // `command` names the command in messages ("read" gives "vr52: read: "); empty for
    // `vr52` itself. `usage` is what --help prints.
    CommandLine(std::string_view command, std::string usage);
    ~CommandLine();

    // --name (or "-n,--name"): sets `on`.
    void Flag(const std::string& names, bool& on);
    // --name VALUE: `take(value)` for each time it is given; `take` throws OptionError for a
    // wrong value.
    void Value(const std::string& names, std::function<void(const std::string&)> take);
    // --name VALUE...: from `least` to `most` values at once.
    void Values(const std::string& names, int least, int most,
                std::function<void(const std::vector<std::string>&)> take);
    // The words that are no option, in order; without this every such word is refused.
    void Words(std::vector<std::string>& words);

    // Parses argv (argv[0] is the command's name). Returns the exit status when the options
    // end the command: 0 after --help (the usage on `out`) or --version, `badStatus` after a
    // wrong option (the message on `err`).
    std::optional<int> Parse(int argc, char** argv, std::FILE* out, std::FILE* err, int badStatus);

    // Tells an error of the checks made after Parse as Parse tells those of the values;
    // returns `badStatus`.
    int Refuse(const OptionError& error, std::FILE* err, int badStatus) const;

  private:
    // An option that is not ours or lacks its value: one line, and where the help is.
    int Misused(const std::string& message, std::FILE* err, int badStatus) const;

    std::unique_ptr<CLI::App> app_;
    std::string prefix_;  // "vr52: read: "
    std::string help_;    // "vr52 read --help"
    std::string usage_;
    bool version_ = false;
};

}  // namespace vr52
