// Any bytes as a port's device text: ParseLinkAddress either takes it, with a host of the kind
// it says and a port 1 to 65535, or refuses it with a reason that has words; a text it takes
// reads back the same when written out again, the scheme and the port's zeros aside; and no
// text that it takes as a host name is one that the system's resolver reads as an address.

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "port/link_address.h"

namespace {

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vr52::LinkParse parse = vr52::ParseLinkAddress(text);
    Check(parse.address.has_value() == (parse.problem == vr52::LinkProblem::None),
          "a problem with an address, or neither");
    if (!parse.address) {
        Check(std::strlen(vr52::LinkProblemText(parse.problem)) > 0, "a refusal without words");
        return 0;
    }
    Check(vr52::NamesNetworkLink(text), "a link taken that names none");
    const vr52::LinkAddress& address = *parse.address;
    Check(address.port >= 1, "port 0 taken");
    Check(!address.host.empty(), "an empty host taken");

    const std::string host = address.host;
    in_addr v4{};
    in6_addr v6{};
    switch (address.hostKind) {
        case vr52::HostKind::Ipv4:
            Check(inet_pton(AF_INET, host.c_str(), &v4) == 1, "an IPv4 address that is none");
            break;
        case vr52::HostKind::Ipv6: {
            const std::string bare = host.substr(0, host.find('%'));
            Check(inet_pton(AF_INET6, bare.c_str(), &v6) == 1, "an IPv6 address that is none");
            break;
        }
        case vr52::HostKind::Name:
            // inet_aton is what getaddrinfo tries first on a name: it must not find a number.
            Check(inet_aton(host.c_str(), &v4) == 0,
                  "a name that the resolver reads as an address");
            break;
    }

    const std::string scheme =
        address.kind == vr52::LinkKind::Transparent ? "tcp://" : "modbus-tcp://";
    const std::string bracketed =
        address.hostKind == vr52::HostKind::Ipv6 ? "[" + host + "]" : host;
    const vr52::LinkParse again =
        vr52::ParseLinkAddress(scheme + bracketed + ":" + std::to_string(address.port));
    Check(again.address && again.address->kind == address.kind && again.address->host == host &&
              again.address->hostKind == address.hostKind && again.address->port == address.port,
          "the link written out again reads as another");
    return 0;
}
