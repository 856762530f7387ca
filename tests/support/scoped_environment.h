#pragma once

#include <optional>
#include <string>

namespace vr52::test {

// Sets (or, with nullopt, removes) one environment variable for the life of the guard, then
// puts back what was there: the old value, or no variable at all.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace vr52::test
