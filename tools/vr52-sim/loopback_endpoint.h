#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reader_framing.h"

namespace vr52 {

// A TCP port on this machine's loopback, where the simulator plays a gateway: never an
// address that other machines reach, as a simulator is no service for the network.
struct LoopbackEndpoint {
    std::string address;     // numeric: "127.0.0.1", "127.0.0.2", "::1"
    std::uint16_t port = 0;  // 0: a free port, chosen by the system

    friend bool operator==(const LoopbackEndpoint&, const LoopbackEndpoint&) = default;
};

// "[HOST:]PORT": HOST is an address of 127.0.0.0/8, [::1] or localhost (127.0.0.1); without
// it, 127.0.0.1. Throws std::invalid_argument with why the text is refused, worded to follow
// the quoted text ("is not a loopback address ...").
LoopbackEndpoint ParseLoopbackEndpoint(std::string_view text);

// What a reader opens to reach it: tcp://127.0.0.1:5020 or tcp://[::1]:5020 for the RTU
// frames themselves, modbus-tcp://127.0.0.1:5020 for a gateway that speaks Modbus TCP.
std::string LinkText(const LoopbackEndpoint& endpoint, ReaderFraming framing);

}  // namespace vr52
