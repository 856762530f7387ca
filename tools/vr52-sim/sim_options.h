#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "loopback_endpoint.h"
#include "reader_framing.h"
#include "register_values.h"
#include "reply_faults.h"

namespace vr52 {

// How one device on the line answers.
struct MeterOptions {
    Registers registers{};
    FaultOptions faults;
};

struct SimOptions {
    std::string link;    // a symlink to keep pointing at the current line; empty: none
    std::string device;  // an existing device to serve; empty: create a pseudo-terminal
    // A TCP port to serve instead of a terminal line (--tcp, --modbus-tcp).
    std::optional<LoopbackEndpoint> tcp;
    ReaderFraming framing = ReaderFraming::Rtu;
    // Every byte from the reader comes back to it at once, as on a two-wire bus whose
    // adapter hears itself.
    bool echo = false;
    // The devices on the line by bus address, each answering at its own (default: one at 1).
    std::map<std::uint8_t, MeterOptions> meters;
    std::size_t noiseBytes = 0;  // after each opening of the line, whoever is asked then
    bool help = false;
    bool version = false;
};

// A command line that cannot be served; the message says which option and why.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The arguments after the program name. Without value options every device's registers hold
// the reading 4660:59, 123456, 0.09999847412109375, -20.25, 1.5, 50. Value and fault options
// after "--for A" apply to the device at A only, as if given after those before the first
// --for.
SimOptions ParseSimOptions(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace vr52
