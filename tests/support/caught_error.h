#pragma once

#include <exception>
#include <ostream>
#include <string>

#include "port/com_port.h"
#include "protocol/errors.h"

namespace vr52::test {

// An exception as tests compare it: the name of the most derived of our error types (or
// "std::exception", "unknown") and its whole message, NULs included.
struct CaughtError {
    std::string type;
    std::string message;
    bool operator==(const CaughtError&) const = default;
};

// For gtest's messages.
inline void PrintTo(const CaughtError& error, std::ostream* out) {
    *out << (error.type.empty() ? "no exception" : error.type + ": " + error.message);
}

// {} for no exception.
inline CaughtError Caught(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const EComPortError& e) {
        return {"EComPortError", e.Message()};
    } catch (const EConvertError& e) {
        return {"EConvertError", e.Message()};
    } catch (const EInvalidOp& e) {
        return {"EInvalidOp", e.Message()};
    } catch (const Exception& e) {
        return {"Exception", e.Message()};
    } catch (const std::exception& e) {
        return {"std::exception", e.what()};
    } catch (...) {
        return {"unknown", ""};
    }
}

// What `action` throws; {} when it throws nothing.
template <class Action>
CaughtError CaughtFrom(Action&& action) {
    try {
        action();
    } catch (...) {
        return Caught(std::current_exception());
    }
    return {};
}

}  // namespace vr52::test
