/*
 * Creates the master end of a pseudo-terminal, readies its slave for opening and returns the
 * master with the slave's path.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>

#include <array>

#include "system_error.h"

namespace vr52 {

PseudoTerminal OpenPseudoTerminal(bool nonBlocking, const std::string& name) {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master) throw SystemError("cannot create " + name);
    std::array<char, 128> slave{};
    // The slave can be opened only once unlocked. The chain stops at the first failure, whose
    // errno the exception reports.
    if (::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0 ||
        ::ptsname_r(master.Get(), slave.data(), slave.size()) != 0 ||
        (nonBlocking && ::fcntl(master.Get(), F_SETFL, O_NONBLOCK) != 0)) {
        throw SystemError("cannot set up " + name);
    }
    return {std::move(master), slave.data()};
}

}  // namespace vr52
