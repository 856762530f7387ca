#pragma once

#include <exception>
#include <string>
#include <utility>

namespace vr52 {

// Base of every error the program reports to the user. The message is UTF-8 text that is
// shown as it stands (the error box adds its full stop itself).
class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    // The whole text, even where it holds a NUL (an address typed with one) that what()
    // would stop at.
    const std::string& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

// The text to show for any error: an Exception's whole message, else what().
inline std::string ErrorMessage(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message();
    return error.what();
}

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
