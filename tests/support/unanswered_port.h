#pragma once

// A port on the loopback whose connections get no answer: a listener that accepts nothing and
// whose one place for a waiting connection is taken, so that Linux drops every further
// connection's first packet, as a host that is off or a firewall would. POSIX systems only
// (Windows refuses such a connection instead).

#include <cstdint>
#include <string>

namespace vr52::test {

class UnansweredPort {
  public:
    // Throws std::runtime_error when the loopback cannot be set up so.
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;
    std::uint16_t Port() const { return port_; }
    // "tcp://127.0.0.1:PORT".
    std::string Link() const;

  private:
    int listener_ = -1;
    int waiting_ = -1;  // the connection that takes the one place
    std::uint16_t port_ = 0;
};

}  // namespace vr52::test
