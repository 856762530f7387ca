#pragma once

#include <stdexcept>
#include <string>

namespace vr52 {

// Base of every error the program reports to the user. The message is UTF-8 text that is
// shown as it stands (the error box adds its full stop itself).
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message)
        : std::runtime_error(message), message_(message) {}
    // The whole text, even where it holds a NUL that what() would stop at.
    const std::string& Message() const { return message_; }

  private:
    std::string message_;
};

// Raised when a reply carries a signalling NaN.
class EInvalidOp : public Exception {
  public:
    EInvalidOp() : Exception("Invalid floating point operation") {}
};

// Raised when a text is not an integer.
class EConvertError : public Exception {
  public:
    using Exception::Exception;
};

}  // namespace vr52
