#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "line_client.h"
#include "support/hang_limit.h"

namespace vr52::test {

// A raw TCP client of the simulator's gateway port, as a reader's link would be: connects to
// the link the simulator printed (tcp://127.0.0.1:PORT, modbus-tcp://[::1]:PORT), writes
// frames, reads bytes against a deadline. Throws std::runtime_error when it cannot connect.
class TcpClient {
  public:
    explicit TcpClient(const std::string& link);
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Throws std::runtime_error when the bytes cannot be sent.
    void Write(const Bytes& bytes);
    // False when the connection has ended under the client.
    bool TryWrite(const Bytes& bytes);
    // Reads until count bytes have come, the connection has ended or bound has passed.
    Bytes Read(std::size_t count, std::chrono::milliseconds bound = kHangLimit);
    // Everything that arrives within window: for bytes that must not come.
    Bytes ReadFor(std::chrono::milliseconds window);
    // Set once a read found the connection ended (closed or reset by the simulator).
    bool Gone() const { return gone_; }
    // This end as the simulator's log names it: 127.0.0.1:PORT.
    std::string LocalText() const;

  private:
    struct Socket;
    std::unique_ptr<Socket> socket_;
    bool gone_ = false;
};

}  // namespace vr52::test
