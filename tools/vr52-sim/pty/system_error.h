#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vr52 {

// A failed system call, with what we were doing and the system's own words for why.
class SystemError : public std::runtime_error {
  public:
    explicit SystemError(const std::string& what, int error = errno)
        : std::runtime_error(what + ": " + std::strerror(error)) {}
};

}  // namespace vr52
