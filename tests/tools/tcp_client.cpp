#include "tcp_client.h"

#include <sys/socket.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cerrno>
#include <cstring>
#include <regex>
#include <stdexcept>

namespace vr52::test {

struct TcpClient::Socket {
    asio::io_context io;
    asio::ip::tcp::socket socket{io};
};

TcpClient::TcpClient(const std::string& link) : socket_(std::make_unique<Socket>()) {
    static const std::regex kLink(
        R"((?:tcp|modbus-tcp)://(?:\[([0-9a-f:]+)\]|([0-9.]+)):([0-9]+))");
    std::smatch parts;
    if (!std::regex_match(link, parts, kLink)) throw std::runtime_error("no TCP link: " + link);
    const std::string host = parts[1].matched ? parts[1].str() : parts[2].str();
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(host),
                                           static_cast<std::uint16_t>(std::stoul(parts[3])));
    std::error_code error;
    // On the loopback a listening port takes the connection at once, and one nobody listens
    // on refuses it at once: no wait to bound.
    socket_->socket.connect(endpoint, error);
    if (error) throw std::runtime_error("cannot connect to " + link + ": " + error.message());
    // Each write goes out as it is written, as a reader's frames do.
    socket_->socket.set_option(asio::ip::tcp::no_delay(true));
    socket_->socket.non_blocking(true);
}

TcpClient::~TcpClient() = default;

void TcpClient::Write(const Bytes& bytes) {
    if (!TryWrite(bytes)) throw std::runtime_error(std::string("write: ") + std::strerror(errno));
}

bool TcpClient::TryWrite(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A connection that the simulator has closed must fail the write, not end the test by
        // SIGPIPE. A frame always fits the socket's buffer, so nothing waits for room.
        const ssize_t sent = ::send(socket_->socket.native_handle(), bytes.data() + done,
                                    bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

Bytes TcpClient::Read(std::size_t count, std::chrono::milliseconds bound) {
    if (gone_) return {};
    return ReadWithin(socket_->socket.native_handle(), count, bound, &gone_);
}

Bytes TcpClient::ReadFor(std::chrono::milliseconds window) {
    return Read(SIZE_MAX, window);
}

std::string TcpClient::LocalText() const {
    const asio::ip::tcp::endpoint local = socket_->socket.local_endpoint();
    const std::string address = local.address().to_string();
    return (local.address().is_v6() ? "[" + address + "]" : address) + ":" +
           std::to_string(local.port());
}

}  // namespace vr52::test
