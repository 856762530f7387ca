#pragma once

// A pseudo-terminal whose master side the test holds: its slave is the serial device under
// test, and what the test writes to the master arrives there as received bytes.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <string>

namespace vr52::testing {

class PseudoTerminal {
  public:
    PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        std::array<char, 128> name{};
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name.data(), name.size()) != 0) {
            if (master_ >= 0) ::close(master_);
            throw std::runtime_error("cannot create a pseudo-terminal");
        }
        slave_ = name.data();
    }
    ~PseudoTerminal() { ::close(master_); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int Master() const { return master_; }
    const std::string& SlavePath() const { return slave_; }

  private:
    int master_;
    std::string slave_;
};

}  // namespace vr52::testing
