#include "support/own_environment.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern char** environ;

namespace vr52::test {
namespace {

// What a child could take from the caller and behave differently by.
constexpr std::string_view kCallersOwn[] = {
    "TERM",   "LANG", "LANGUAGE", "DISPLAY",     "WAYLAND_DISPLAY", "XAUTHORITY", "HOME",
    "TMPDIR", "TMP",  "TEMP",     "TEST_TMPDIR", "COLUMNS",         "LINES",      "NO_COLOR"};

bool Dropped(std::string_view name) {
    if (name.rfind("LC_", 0) == 0 || name.rfind("XDG_", 0) == 0) return true;
    for (const std::string_view own : kCallersOwn) {
        if (name == own) return true;
    }
    return false;
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "test environment: %s: %s\n", what.c_str(), std::strerror(errno));
    std::_Exit(1);
}

class OwnEnvironment {
  public:
    OwnEnvironment() : owner_(::getpid()) {
        const char* callers = std::getenv("TMPDIR");
        std::string pattern =
            std::string(callers != nullptr && *callers != '\0' ? callers : "/tmp") +
            "/vr52-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make " + pattern);
        scratch_ = pattern;

        std::vector<std::string> names;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text = *entry;
            const std::string_view name = text.substr(0, text.find('='));
            if (Dropped(name)) names.emplace_back(name);
        }
        for (const std::string& name : names) ::unsetenv(name.c_str());

        // Others may pass through to the temporary folder (a test that becomes another user
        // reaches the files it made there), but not list or write.
        namespace fs = std::filesystem;
        constexpr fs::perms kPassable =
            fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
        std::error_code error;
        fs::permissions(scratch_, kPassable, error);
        auto folder = [&](const char* variable, const char* name,
                          fs::perms mode = fs::perms::owner_all) {
            const fs::path path = scratch_ / name;
            fs::create_directory(path, error);
            // The runtime folder must be the user's alone, or programs refuse it.
            if (!error) fs::permissions(path, mode, error);
            if (error) Fail("cannot make " + path.string());
            ::setenv(variable, path.c_str(), 1);
        };
        folder("HOME", "home");
        folder("XDG_CONFIG_HOME", "config");
        folder("XDG_CONFIG_DIRS", "system-config");
        folder("XDG_DATA_HOME", "data");
        folder("XDG_CACHE_HOME", "cache");
        folder("XDG_STATE_HOME", "state");
        folder("XDG_RUNTIME_DIR", "runtime");
        folder("TMPDIR", "tmp", kPassable);
        ::setenv("TERM", "dumb", 1);
        ::setenv("LANG", "C.UTF-8", 1);
    }

    ~OwnEnvironment() {
        // Not in a forked copy that ends through exit(): the folder is its parent's.
        if (::getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::permissions(scratch_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(scratch_, ignored);
    }
    OwnEnvironment(const OwnEnvironment&) = delete;
    OwnEnvironment& operator=(const OwnEnvironment&) = delete;

    const std::filesystem::path& Scratch() const { return scratch_; }

  private:
    pid_t owner_;
    std::filesystem::path scratch_;
};

OwnEnvironment& Environment() {
    static OwnEnvironment environment;
    return environment;
}

// Made before main(): before any thread runs, before any test reads the environment.
[[maybe_unused]] const OwnEnvironment& kMadeEarly = Environment();

}  // namespace

const std::filesystem::path& ProcessScratch() {
    return Environment().Scratch();
}

}  // namespace vr52::test
