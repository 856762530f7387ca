/*
 * Turns the text of an endpoint into a numeric loopback address and a port, and an endpoint back
 * into the link a reader opens. Parsing splits host from port, then checks the host and last the
 * port, so a text wrong in both is refused for its host. No name is looked up: localhost is
 * replaced before the address is parsed.
 */
#include "loopback_endpoint.h"

#include <asio/ip/address.hpp>
#include <charconv>
#include <limits>
#include <stdexcept>

namespace vr52 {

namespace {

constexpr std::string_view kLocalhost = "localhost";
constexpr std::string_view kDefaultHost = "127.0.0.1";

std::uint16_t ParsePort(std::string_view text) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // On overflow from_chars still moves end past all the digits, so an overlong number passes
    // here and gets the range message below.
    if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) {
        throw std::invalid_argument("is not [HOST:]PORT with a port number");
    }
    if (error != std::errc() || value > std::numeric_limits<std::uint16_t>::max()) {
        throw std::invalid_argument("has a port out of range 0 to 65535");
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

LoopbackEndpoint ParseLoopbackEndpoint(std::string_view text) {
    std::string_view host = kDefaultHost;
    std::string_view port = text;
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        if (close == std::string_view::npos) {
            throw std::invalid_argument("is not [HOST:]PORT: an IPv6 address is [::1]:PORT");
        }
        // For "[::1]:5020" close is 4: the host is the 3 characters from 1, the port starts at 6.
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        // A second colon means an IPv6 address without brackets, where host and port cannot be
        // told apart.
        if (port.find(':') != std::string_view::npos) {
            throw std::invalid_argument("is not [HOST:]PORT: an IPv6 address is [::1]:PORT");
        }
    }
    if (host.empty()) throw std::invalid_argument("is not [HOST:]PORT: HOST is empty");
    if (host == kLocalhost) host = kDefaultHost;
    std::error_code error;
    const asio::ip::address address = asio::ip::make_address(std::string(host), error);
    if (error || !address.is_loopback()) {
        throw std::invalid_argument(
            "is not on the loopback (127.0.0.0/8, [::1] or localhost): the simulator serves "
            "this machine only");
    }
    return {address.to_string(), ParsePort(port)};
}

std::string LinkText(const LoopbackEndpoint& endpoint, ReaderFraming framing) {
    // Only IPv6 text holds colons; brackets keep them apart from the port's.
    const bool v6 = endpoint.address.find(':') != std::string::npos;
    return (framing == ReaderFraming::ModbusTcp ? "modbus-tcp://" : "tcp://") +
           (v6 ? "[" + endpoint.address + "]" : endpoint.address) + ":" +
           std::to_string(endpoint.port);
}

}  // namespace vr52
