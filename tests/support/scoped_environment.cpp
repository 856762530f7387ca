#include "support/scoped_environment.h"

#include <stdlib.h>

#include <cstdlib>
#include <utility>

namespace vr52::test {
namespace {

void Put(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable there: Windows keeps no empty ones.
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
#endif
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    Put(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    Put(name_, old_);
}

}  // namespace vr52::test
