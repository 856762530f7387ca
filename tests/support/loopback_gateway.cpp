/*
 * Runs a small Asio server whose handlers all execute on one background thread. An accepted
 * connection becomes a session that is either turned away or loops through reading a request,
 * recording it, asking the test's answerer and writing the reply. Pending handlers hold a shared
 * pointer to their session, so a session ends when no further operation is started for it. The
 * test's thread shares the request list, under a mutex, and the flood counter, an atomic. The
 * second class just holds a bound socket.
 */
#include "support/loopback_gateway.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace vr52::test {
namespace {

using asio::ip::tcp;

// An RTU request of function 3: address, function, register, count, CRC.
constexpr std::size_t kRtuRequestBytes = 8;
// The MBAP header: transaction, protocol, length, unit id; the length counts from the unit id.
constexpr std::size_t kMbapHeaderBytes = 7;

}  // namespace

struct LoopbackGateway::State {
    Framing framing;
    Answerer answerer;
    std::optional<GatewayTurnAway> turnAway;
    // Declared before the acceptor, which is built on it and must be destroyed first.
    asio::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    mutable std::mutex mutex;
    std::vector<GatewayBytes> requests;
    std::atomic<std::uint64_t> flooded{0};
    std::thread thread;

    // One connection: its requests one after the other.
    struct Session : std::enable_shared_from_this<Session> {
        State& gateway;
        tcp::socket socket;
        // The buffers are members because an asynchronous operation uses them after the function
        // that started it has returned.
        GatewayBytes request;
        GatewayBytes answer;
        GatewayBytes flood;
        std::uint8_t dropped[512]{};
        Session(State& owner, tcp::socket accepted) : gateway(owner), socket(std::move(accepted)) {}

        void TurnAway(const GatewayTurnAway& how) {
            if (how.words.empty()) {
                std::error_code ignored;
                socket.close(ignored);
                return;
            }
            answer = how.words;
            asio::async_write(
                socket, asio::buffer(answer),
                [self = shared_from_this()](const std::error_code& error, std::size_t) {
                    // Returning without starting another operation drops the last reference to the
                    // session, which closes its socket.
                    if (error) return;
                    std::error_code ignored;
                    self->socket.shutdown(tcp::socket::shutdown_send, ignored);
                    self->Drop();
                });
        }

        // Reads and drops until the client closes, then closes too.
        void Drop() {
            // Reading on matters: closing a socket with unread input can reset the connection and
            // lose the words just sent. The client's close arrives here as an error too, and leads
            // to the close below.
            socket.async_read_some(
                asio::buffer(dropped),
                [self = shared_from_this()](const std::error_code& error, std::size_t) {
                    if (!error) {
                        self->Drop();
                        return;
                    }
                    std::error_code ignored;
                    self->socket.close(ignored);
                });
        }

        void Flood() {
            asio::async_write(
                socket, asio::buffer(flood),
                [self = shared_from_this()](const std::error_code& error, std::size_t sent) {
                    // Counted before the error is looked at, so the part of a last, broken write
                    // is included. The next write starts only from here, so the flood never has
                    // two writes pending.
                    self->gateway.flooded += sent;
                    if (!error) self->Flood();
                });
        }

        void ReadRequest() {
            request.assign(gateway.framing == Framing::Rtu ? kRtuRequestBytes : kMbapHeaderBytes,
                           0);
            // Completes only when the buffer is full, so a request arriving in pieces is still
            // taken whole. A client that closes gives an error, which ends this loop.
            asio::async_read(
                socket, asio::buffer(request),
                [self = shared_from_this()](const std::error_code& error, std::size_t) {
                    if (error) return;
                    if (self->gateway.framing == Framing::Rtu) {
                        self->Answer();
                    } else {
                        self->ReadPdu();
                    }
                });
        }

        void ReadPdu() {
            const std::size_t length = static_cast<std::size_t>((request[4] << 8) | request[5]);
            // The length includes the unit id, already read as the header's last byte. With a
            // length of 6, the request grows to 7 + 6 - 1 = 12 bytes and 5 more are read. Zero
            // would make length - 1 wrap around, so the session stops reading.
            if (length < 1) return;
            request.resize(kMbapHeaderBytes + length - 1);
            asio::async_read(
                socket, asio::buffer(request.data() + kMbapHeaderBytes, length - 1),
                [self = shared_from_this()](const std::error_code& error, std::size_t) {
                    if (!error) self->Answer();
                });
        }

        void Answer() {
            {
                // Held only for the recording: the answerer runs unlocked, so it may call
                // Requests() itself and finds the current request already there.
                const std::lock_guard<std::mutex> hold(gateway.mutex);
                gateway.requests.push_back(request);
            }
            const GatewayAnswer reply = gateway.answerer(request);
            answer = reply.bytes;
            // One flood per connection: a later answer's flood is the same stream going on.
            const bool flooding = flood.empty() && !reply.flood.empty();
            if (flooding) flood = reply.flood;
            // The flood holds the sending: two writes at once would mix their bytes.
            if (!flooding && !flood.empty()) answer.clear();
            // An emptied answer still goes through this write, which completes with nothing sent,
            // so that requests keep being read during a flood.
            asio::async_write(socket, asio::buffer(answer),
                              [self = shared_from_this(), close = reply.close, flooding](
                                  const std::error_code& error, std::size_t) {
                                  if (error) return;
                                  // Closing wins over flooding: the flood of an answer that also
                                  // closes is never started.
                                  if (close) {
                                      std::error_code ignored;
                                      self->socket.shutdown(tcp::socket::shutdown_both, ignored);
                                      self->socket.close(ignored);
                                      return;
                                  }
                                  if (flooding) self->Flood();
                                  self->ReadRequest();
                              });
        }
    };

    void Accept() {
        acceptor.async_accept([this](const std::error_code& error, tcp::socket socket) {
            if (error) return;
            const auto session = std::make_shared<Session>(*this, std::move(socket));
            if (turnAway) {
                session->TurnAway(*turnAway);
            } else {
                session->ReadRequest();
            }
            // Accepts the next client while earlier sessions go on, their handlers interleaved on
            // the one thread.
            Accept();
        });
    }
};

LoopbackGateway::LoopbackGateway(Framing framing, Answerer answerer,
                                 std::optional<GatewayTurnAway> turnAway)
    : state_(std::make_unique<State>()) {
    state_->framing = framing;
    state_->answerer = std::move(answerer);
    state_->turnAway = std::move(turnAway);
    // The fields above are set before the thread starts, so handlers read them without a lock. The
    // accept must be pending by then too, since run() returns when it has no work.
    state_->Accept();
    state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

LoopbackGateway::~LoopbackGateway() {
    // Lets run() return after the handler in progress; the join must come before the state is
    // freed, because the thread uses it through a plain pointer.
    state_->io.stop();
    state_->thread.join();
}

std::string LoopbackGateway::Link() const {
    const char* scheme = state_->framing == Framing::Rtu ? "tcp://" : "modbus-tcp://";
    return scheme + std::string("127.0.0.1:") + std::to_string(Port());
}

std::uint16_t LoopbackGateway::Port() const {
    return state_->acceptor.local_endpoint().port();
}

std::uint64_t LoopbackGateway::FloodedBytes() const {
    return state_->flooded;
}

std::vector<GatewayBytes> LoopbackGateway::Requests() const {
    const std::lock_guard<std::mutex> hold(state_->mutex);
    return state_->requests;
}

struct RefusingPort::State {
    asio::io_context io;
    tcp::socket socket{io};
    State() {
        socket.open(tcp::v4());
        // Port 0 lets the system pick a free number, which Port() then reads back from the socket.
        socket.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    }
};

RefusingPort::RefusingPort() : state_(std::make_unique<State>()) {}

RefusingPort::~RefusingPort() = default;

std::uint16_t RefusingPort::Port() const {
    return state_->socket.local_endpoint().port();
}

}  // namespace vr52::test
