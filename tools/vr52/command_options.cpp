#include "command_options.h"

#include <CLI/CLI.hpp>
#include <charconv>

#include "protocol/duration_text.h"

namespace vr52 {
namespace {

using std::chrono::milliseconds;

// "--address: 1 required TEXT missing" names the option before its colon.
std::string OptionOf(const std::string& message) {
    return message.substr(0, message.find(':'));
}

}  // namespace

long long NumberOption(std::string_view option, std::string_view text, long long min,
                       long long max) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        std::string message(option);
        message += ": '";
        message += text;
        message += "' is not a whole number from ";
        message += std::to_string(min);
        message += " to ";
        message += std::to_string(max);
        throw OptionError(message, false);
    }
    return value;
}

milliseconds DurationOption(std::string_view option, std::string_view text, milliseconds min,
                            milliseconds max, std::optional<milliseconds> bareUnit) {
    const std::optional<milliseconds> duration = DurationFromText(text, bareUnit);
    if (!duration || *duration < min || *duration > max) {
        throw OptionError(std::string(option) + ": '" + std::string(text) +
                              "' is not a duration from " + DurationText(min) + " to " +
                              DurationText(max) + " such as 500ms, 2s or 1m",
                          false);
    }
    return *duration;
}

milliseconds TimeoutOption(std::string_view text) {
    // The reply bound a user may choose: at least one tick, at most ten minutes.
    constexpr long long kMinTimeoutMs = 1;
    constexpr long long kMaxTimeoutMs = 600000;
    // A bare number is milliseconds, and keeps its own message.
    if (text.find_first_not_of("0123456789+-") == std::string_view::npos) {
        return milliseconds(NumberOption("--timeout", text, kMinTimeoutMs, kMaxTimeoutMs));
    }
    return DurationOption("--timeout", text, milliseconds(kMinTimeoutMs),
                          milliseconds(kMaxTimeoutMs), std::nullopt);
}

CommandLine::CommandLine(std::string_view command, std::string usage)
    : app_(std::make_unique<CLI::App>()), usage_(std::move(usage)) {
    prefix_ = "vr52: ";
    help_ = "vr52 ";
    if (!command.empty()) {
        prefix_ += std::string(command) + ": ";
        help_ += std::string(command) + " ";
    }
    help_ += "--help";
    // Given twice, the last one counts, as with most tools.
    app_->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app_->set_help_flag("-h,--help");
    app_->add_flag("--version", version_);
    // What is no option of ours is refused by us, in one line.
    app_->allow_extras();
}

CommandLine::~CommandLine() = default;

void CommandLine::Flag(const std::string& names, bool& on) {
    app_->add_flag(names, on);
}

void CommandLine::Value(const std::string& names, std::function<void(const std::string&)> take) {
    app_->add_option_function<std::string>(names, std::move(take))->trigger_on_parse();
}

void CommandLine::Values(const std::string& names, int least, int most,
                         std::function<void(const std::vector<std::string>&)> take) {
    app_->add_option_function<std::vector<std::string>>(names, std::move(take))
        ->expected(least, most)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->trigger_on_parse();
}

void CommandLine::Words(std::vector<std::string>& words) {
    app_->add_option("words", words);
}

std::optional<int> CommandLine::Parse(int argc, char** argv, std::FILE* out, std::FILE* err,
                                      int badStatus) {
    try {
        app_->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(usage_.c_str(), out);
        return 0;
    } catch (const CLI::ArgumentMismatch& error) {
        return Misused(OptionOf(error.what()) + " needs a value", err, badStatus);
    } catch (const CLI::ParseError& error) {
        return Misused(error.what(), err, badStatus);
    } catch (const OptionError& error) {
        return Refuse(error, err, badStatus);
    }
    if (version_) {
        std::puts("vr52 " VR52_VERSION);
        return 0;
    }
    const std::vector<std::string> extras = app_->remaining();
    if (!extras.empty()) {
        const std::string& word = extras.front();
        const bool option = word.size() > 1 && word[0] == '-';
        return Misused(std::string(option ? "unknown option '" : "unknown argument '") + word + "'",
                       err, badStatus);
    }
    return std::nullopt;
}

int CommandLine::Refuse(const OptionError& error, std::FILE* err, int badStatus) const {
    std::fprintf(err, "%s%s\n%s", prefix_.c_str(), error.what(),
                 error.ShowUsage() ? usage_.c_str() : "");
    return badStatus;
}

int CommandLine::Misused(const std::string& message, std::FILE* err, int badStatus) const {
    std::fprintf(err, "%s%s; see '%s'\n", prefix_.c_str(), message.c_str(), help_.c_str());
    return badStatus;
}

}  // namespace vr52
