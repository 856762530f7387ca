#include "line_options.h"

#include <charconv>

namespace vr52 {
namespace {

// The reply bound a user may choose: at least one tick, at most ten minutes.
constexpr long long kMinTimeoutMs = 1;
constexpr long long kMaxTimeoutMs = 600000;
constexpr long long kMaxRetries = 100;

}  // namespace

OptionError UnknownArgument(std::string_view argument) {
    std::string message = "unknown argument '";
    message += argument;
    message += '\'';
    return OptionError(message);
}

void ReportOptionError(std::FILE* err, std::string_view prefix, const OptionError& error,
                       std::string_view usage) {
    std::fprintf(err, "%.*s%s\n%.*s", static_cast<int>(prefix.size()), prefix.data(), error.what(),
                 error.ShowUsage() ? static_cast<int>(usage.size()) : 0, usage.data());
}

std::string_view OptionValue(int argc, char** argv, int& i) {
    if (i + 1 >= argc) {
        std::string message = argv[i];
        message += " needs a value";
        throw OptionError(message);
    }
    return argv[++i];
}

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

bool LineOptions::Take(int argc, char** argv, int& i) {
    const std::string_view option = argv[i];
    if (option == "--verbose") {
        verbose = true;
    } else if (option == "--port") {
        const std::string_view value = OptionValue(argc, argv, i);
        // Strict 1 to 4: a port number is an option, not an address text.
        if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
            std::string message = "--port: '";
            message += value;
            message += "' is not a port number from 1 to 4";
            throw OptionError(message, false);
        }
        target.port = value[0] - '0';
        hasPort_ = true;
    } else if (option == "--device") {
        target.device = std::string(OptionValue(argc, argv, i));
        // Every read would fail to open it: the caller's mistake, said once.
        if (target.device->empty()) throw OptionError("--device: the path is empty", false);
    } else if (option == "--timeout") {
        settings.timeout = std::chrono::milliseconds(
            NumberOption(option, OptionValue(argc, argv, i), kMinTimeoutMs, kMaxTimeoutMs));
    } else if (option == "--retries") {
        settings.retries =
            static_cast<int>(NumberOption(option, OptionValue(argc, argv, i), 0, kMaxRetries));
    } else {
        return false;
    }
    return true;
}

void LineOptions::Check() const {
    if (hasPort_ && target.device) throw OptionError("--port and --device exclude each other");
}

}  // namespace vr52
