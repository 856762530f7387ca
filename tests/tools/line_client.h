#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/hang_limit.h"
#include "unique_fd.h"

namespace vr52::test {

using Bytes = std::vector<std::uint8_t>;

// Reads from a descriptor, waiting in poll(2), until count bytes have come, the line has gone
// away (then *gone is set) or bound has passed.
Bytes ReadWithin(int fd, std::size_t count, std::chrono::milliseconds bound, bool* gone = nullptr);

// A raw serial client, just enough to talk to the simulator: opens the line at the meter's
// settings, writes a frame, reads bytes against a deadline.
class LineClient {
  public:
    explicit LineClient(const std::string& path);

    void Write(const Bytes& bytes);
    // Reads until count bytes have come, the line has gone away or bound has passed.
    Bytes Read(std::size_t count, std::chrono::milliseconds bound = kHangLimit);
    // Everything that arrives within window: for bytes that must not come, so a slow machine
    // can only make it pass.
    Bytes ReadFor(std::chrono::milliseconds window);
    // Set once a read found the line hung up.
    bool LineGone() const { return gone_; }

  private:
    UniqueFd fd_;
    bool gone_ = false;
};

}  // namespace vr52::test
