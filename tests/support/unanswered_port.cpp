#include "support/unanswered_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/hang_limit.h"
#include "support/readable.h"

namespace vr52::test {
namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("unanswered port: ") + what + ": " + std::strerror(errno));
}

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

UnansweredPort::UnansweredPort() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) Fail("socket");
    sockaddr_in address = Loopback(0);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Fail("bind");
    }
    // A backlog of 0: Linux keeps one connection waiting for accept(), and drops the first
    // packet of every connection after it while that one waits.
    if (::listen(listener_, 0) != 0) Fail("listen");
    socklen_t length = sizeof address;
    if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Fail("getsockname");
    }
    port_ = ntohs(address.sin_port);
    waiting_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (waiting_ < 0) Fail("socket");
    // The place is free: this one is answered at once.
    if (::connect(waiting_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Fail("connect");
    }
    // Taken once the listener has a connection to accept.
    if (!WaitReadable(listener_, kHangLimit)) Fail("the waiting connection never arrived");
}

UnansweredPort::~UnansweredPort() {
    ::close(waiting_);
    ::close(listener_);
}

std::string UnansweredPort::Link() const {
    return "tcp://127.0.0.1:" + std::to_string(port_);
}

}  // namespace vr52::test
