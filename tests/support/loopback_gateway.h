#pragma once

// A gateway on the loopback for the tests of network links: a real TCP socket on 127.0.0.1 at
// a port the system chose, served on a thread of its own. Each connection's requests are taken
// as a link sends them (an RTU request of 8 bytes, or one Modbus TCP frame) and answered as
// the test says; the requests are recorded. Also on Windows, where Wine serves loopback
// sockets.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vr52::test {

using GatewayBytes = std::vector<std::uint8_t>;

// What the gateway does with one request.
struct GatewayAnswer {
    GatewayBytes bytes;  // sent back in one write, at once
    bool close = false;  // then the connection is closed
    // Then sent again and again, as fast as the connection takes it, until it ends: a gateway
    // that floods its client. The next requests are still taken meanwhile, their answers'
    // bytes not sent (the flood holds the sending).
    GatewayBytes flood = {};
};

// How a busy gateway turns a client away as soon as it has accepted the connection: with
// these words, its sending side then closed while what the client sends is read and dropped
// until the client closes (so that the words and the close arrive whole, as from ser2net's
// "Port already in use"); with no words, by closing at once, as many gateways do.
struct GatewayTurnAway {
    GatewayBytes words;
};

class LoopbackGateway {
  public:
    enum class Framing {
        Rtu,        // tcp://: requests of 8 bytes
        ModbusTcp,  // modbus-tcp://: requests as their MBAP header says
    };
    // Called on the gateway's thread, one request at a time.
    using Answerer = std::function<GatewayAnswer(const GatewayBytes& request)>;

    // `turnAway`: every connection is turned away so, and no request is answered.
    LoopbackGateway(Framing framing, Answerer answerer,
                    std::optional<GatewayTurnAway> turnAway = std::nullopt);
    ~LoopbackGateway();  // stops serving
    LoopbackGateway(const LoopbackGateway&) = delete;
    LoopbackGateway& operator=(const LoopbackGateway&) = delete;

    // "tcp://127.0.0.1:PORT" or "modbus-tcp://127.0.0.1:PORT", as the framing is.
    std::string Link() const;
    std::uint16_t Port() const;
    // Every request so far, in the order they came.
    std::vector<GatewayBytes> Requests() const;
    // The bytes of floods that the connections have taken so far.
    std::uint64_t FloodedBytes() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// A port on the loopback that is bound but not listening while this lives, so that no other
// program takes it: a connection to it is refused.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::uint16_t Port() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vr52::test
