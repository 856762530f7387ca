#pragma once

#include <string>

#include "unique_fd.h"

namespace vr52 {

// A pseudo-terminal: the master end held here, the slave opened by whoever plays the other
// end of the line, as it would open a serial device.
struct PseudoTerminal {
    UniqueFd master;
    std::string slavePath;
};

// Creates a pseudo-terminal whose slave can be opened at once. The master is close-on-exec, so
// that a child never holds it, and non-blocking when asked. Throws SystemError, saying
// "cannot create " or "cannot set up " followed by name.
PseudoTerminal OpenPseudoTerminal(bool nonBlocking = false,
                                  const std::string& name = "a pseudo-terminal");

}  // namespace vr52
