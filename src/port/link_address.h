#pragma once

// A network link where a port names its device: `tcp://HOST:PORT` for a gateway that passes
// the serial line's bytes unchanged (transparent mode), `modbus-tcp://HOST:PORT` for one that
// takes Modbus TCP and puts RTU frames on its bus. HOST is an IPv4 address, an IPv6 address in
// brackets ([fe80::1%eth0] with its zone) or a host name; PORT is 1 to 65535. Text only: no
// name is looked up here. An IPv4 address is four decimal numbers, as written everywhere else:
// the short and hexadecimal forms that the system's resolver also takes ("127.1", "0x7f.1")
// are refused rather than taken for some other address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vr52 {

enum class LinkKind {
    Transparent,  // tcp://
    ModbusTcp,    // modbus-tcp://
};

enum class HostKind { Name, Ipv4, Ipv6 };

struct LinkAddress {
    LinkKind kind = LinkKind::Transparent;
    std::string host;  // an IPv6 address without its brackets
    HostKind hostKind = HostKind::Name;
    std::uint16_t port = 0;
};

// Why a text that names a network link is none that can be used.
enum class LinkProblem {
    None,
    UnknownScheme,  // "udp://", "tpc://"
    NoHost,         // "tcp://:4001"
    BadHost,        // a character no host name has, an empty label, "::1" without brackets
    BadIpv4,        // "10.0.0.256", "127.1": digits and dots only, so meant as an IPv4 address
    NumericHost,    // "0x7f.1", "0x7f000001": numbers that the resolver would read as an IPv4
                    // address other than the text's
    BadIpv6,        // "[10.0.0.5]", "[fe80::1", "[1:2:3]"
    NoPort,         // "tcp://10.0.0.5", "tcp://10.0.0.5:"
    BadPort,        // "tcp://10.0.0.5:0", ":65536", ":http"
    TextAfterPort,  // "tcp://10.0.0.5:4001/", "tcp://10.0.0.5:4001,x"
};

// Whether `device` names a network link at all, by its scheme ("SCHEME://", the scheme at
// least two characters, so that no drive letter is one): a device that does is opened as a
// link, and refused as a malformed one when it is none we know.
bool NamesNetworkLink(std::string_view device);

struct LinkParse {
    std::optional<LinkAddress> address;
    LinkProblem problem = LinkProblem::None;  // None exactly when `address` is set
};

// The link that `text` names; the scheme in any case, as URLs have it.
LinkParse ParseLinkAddress(std::string_view text);

// What is wrong, in words: "no port after the host", ...
const char* LinkProblemText(LinkProblem problem);

}  // namespace vr52
