#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "register_values.h"
#include "reply_faults.h"

namespace vr52 {

struct SimOptions {
    std::string link;    // a symlink to keep pointing at the current line; empty: none
    std::string device;  // an existing device to serve; empty: create a pseudo-terminal
    std::uint8_t address = 1;
    Registers registers{};
    FaultOptions faults;
    bool help = false;
    bool version = false;
};

// A command line that cannot be served; the message says which option and why.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The arguments after the program name. Without value options the registers hold the
// reading 4660:59, 123456, 0.09999847412109375, -20.25, 1.5, 50.
SimOptions ParseSimOptions(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace vr52
