#include "tcp_line.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <string>
#include <utility>
#include <vector>

#include "system_error.h"

namespace vr52 {

namespace {

// Connections that wait to be accepted while the relay is busy; more are not to be expected
// from a test or a technician, and the system refuses the rest.
constexpr int kBacklog = 8;

std::string PeerText(const asio::ip::tcp::endpoint& peer) {
    const std::string address = peer.address().to_string();
    return (peer.address().is_v6() ? "[" + address + "]" : address) + ":" +
           std::to_string(peer.port());
}

class TcpLine final : public ReaderLine {
  public:
    TcpLine(const LoopbackEndpoint& where, ReaderFraming framing);

    const std::string& Path() const override { return path_; }
    int Fd() const override { return connectionFd_; }
    int WatchFd() const override { return acceptorFd_; }
    bool ReaderHoldsLine() const override { return connection_.is_open(); }
    std::vector<Event> TakeEvents(bool readerGone) override;
    // What the reader left unread went with its connection.
    void DiscardUnread() override {}
    std::string HangUp() override;

  private:
    void CloseConnection();

    // Never run: the relay's poll waits on the descriptors, and every call here is one that
    // does not block.
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_{io_};
    asio::ip::tcp::socket connection_{io_};
    // Asio gives its descriptors to non-const callers only.
    int acceptorFd_ = -1;
    int connectionFd_ = -1;
    std::string peer_;
    std::string path_;
};

TcpLine::TcpLine(const LoopbackEndpoint& where, ReaderFraming framing) {
    std::error_code error;
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(where.address), where.port);
    const std::string at = LinkText(where, framing);
    acceptor_.open(endpoint.protocol(), error);
    // A port just left by a simulator before us is free at once.
    if (!error) acceptor_.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(kBacklog, error);
    if (!error) acceptor_.non_blocking(true, error);
    if (error) throw SystemError("cannot serve " + at, error.value());
    path_ = LinkText({where.address, acceptor_.local_endpoint().port()}, framing);
    acceptorFd_ = acceptor_.native_handle();
}

std::vector<ReaderLine::Event> TcpLine::TakeEvents(bool readerGone) {
    std::vector<Event> events;
    if (readerGone && connection_.is_open()) {
        events.push_back({Event::Kind::Closed, "connection from " + peer_ + " ended"});
        CloseConnection();
    }
    while (true) {
        asio::ip::tcp::socket next(io_);
        asio::ip::tcp::endpoint from;
        std::error_code error;
        acceptor_.accept(next, from, error);
        if (error == asio::error::would_block || error == asio::error::try_again) break;
        // Gone again before we took it: nothing to serve and nobody to tell.
        if (error == asio::error::connection_aborted) continue;
        if (error) throw SystemError("accepting a connection on " + path_, error.value());
        if (connection_.is_open()) {
            events.push_back({Event::Kind::Refused,
                              PeerText(from) + " closed at once, " + peer_ + " holds the line"});
            next.close(error);
            continue;
        }
        connection_ = std::move(next);
        // The replies' bytes go out as the relay writes them, spaced ones one by one.
        connection_.set_option(asio::ip::tcp::no_delay(true), error);
        if (!error) connection_.non_blocking(true, error);
        if (error) throw SystemError("setting up a connection on " + path_, error.value());
        connectionFd_ = connection_.native_handle();
        peer_ = PeerText(from);
        events.push_back({Event::Kind::Opened, "connection from " + peer_});
    }
    return events;
}

std::string TcpLine::HangUp() {
    if (!connection_.is_open()) return "line hung up: its connection had ended already";
    const std::string peer = peer_;
    CloseConnection();
    return "line hung up: connection from " + peer + " closed";
}

void TcpLine::CloseConnection() {
    std::error_code ignored;
    connection_.close(ignored);
    connectionFd_ = -1;
    peer_.clear();
}

}  // namespace

std::unique_ptr<ReaderLine> ServeLoopbackTcp(const LoopbackEndpoint& where, ReaderFraming framing) {
    return std::make_unique<TcpLine>(where, framing);
}

}  // namespace vr52
