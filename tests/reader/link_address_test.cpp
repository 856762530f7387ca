// Network links as a port's device names them: which texts are links at all, and what a
// malformed one is told.
#include "port/link_address.h"

#include <gtest/gtest.h>

#include <string>

namespace vr52::test {
namespace {

TEST(LinkAddress, NamesANetworkLinkByItsSchemeAlone) {
    const struct {
        const char* device;
        bool link;
    } cases[] = {
        {"tcp://10.0.0.5:4001", true},
        {"modbus-tcp://gw:502", true},
        {"TCP://10.0.0.5:4001", true},
        // Unknown schemes are links too, so that they are refused as links, not as paths.
        {"udp://10.0.0.5:4001", true},
        {"tpc://10.0.0.5", true},
        {"/dev/ttyUSB0", false},
        {"/dev/serial/by-id/usb-x://y", false},
        {"COM7", false},
        {"\\\\.\\COM10", false},
        {"C://ports", false},  // a drive letter is no scheme
        {"1tcp://host:1", false},
        {"tcp:/10.0.0.5:4001", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(NamesNetworkLink(c.device), c.link);
    }
}

// The rows also pin how close forms are told apart. An IPv6 address that ends in dotted IPv4 form
// stays Ipv6, and the port is read as decimal whatever zeros lead it: 004001 is 4001, where an
// octal reading would give 2049.
TEST(LinkAddress, TakesEachKindOfHostAndThePortRange) {
    const struct {
        const char* text;
        LinkKind kind;
        // The host is expected as written, less the brackets: "[fe80::1%eth0]" gives
        // "fe80::1%eth0" with its zone, and "localhost." keeps its final dot.
        const char* host;
        HostKind hostKind;
        std::uint16_t port;
    } cases[] = {
        {"tcp://10.0.0.5:4001", LinkKind::Transparent, "10.0.0.5", HostKind::Ipv4, 4001},
        {"modbus-tcp://10.0.0.5:502", LinkKind::ModbusTcp, "10.0.0.5", HostKind::Ipv4, 502},
        {"Modbus-TCP://255.255.255.255:1", LinkKind::ModbusTcp, "255.255.255.255", HostKind::Ipv4,
         1},
        {"tcp://0.0.0.0:65535", LinkKind::Transparent, "0.0.0.0", HostKind::Ipv4, 65535},
        {"tcp://[::1]:4001", LinkKind::Transparent, "::1", HostKind::Ipv6, 4001},
        {"tcp://[fe80::1%eth0]:4001", LinkKind::Transparent, "fe80::1%eth0", HostKind::Ipv6, 4001},
        {"tcp://[2001:db8:0:0:0:0:0:1]:7", LinkKind::Transparent, "2001:db8:0:0:0:0:0:1",
         HostKind::Ipv6, 7},
        {"tcp://[::ffff:10.0.0.5]:4001", LinkKind::Transparent, "::ffff:10.0.0.5", HostKind::Ipv6,
         4001},
        {"tcp://[1:2:3:4:5:6:7::]:4001", LinkKind::Transparent, "1:2:3:4:5:6:7::", HostKind::Ipv6,
         4001},
        {"tcp://gateway-3.plant.example:4001", LinkKind::Transparent, "gateway-3.plant.example",
         HostKind::Name, 4001},
        {"tcp://localhost.:4001", LinkKind::Transparent, "localhost.", HostKind::Name, 4001},
        {"tcp://moxa_nport:950", LinkKind::Transparent, "moxa_nport", HostKind::Name, 950},
        {"tcp://10.0.0.5:004001", LinkKind::Transparent, "10.0.0.5", HostKind::Ipv4, 4001},
        // Labels that only begin like a number are names.
        {"tcp://0xfg:4001", LinkKind::Transparent, "0xfg", HostKind::Name, 4001},
        {"tcp://0x7f.gw:4001", LinkKind::Transparent, "0x7f.gw", HostKind::Name, 4001},
        {"tcp://1e3:4001", LinkKind::Transparent, "1e3", HostKind::Name, 4001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const LinkParse parse = ParseLinkAddress(c.text);
        // An assertion that ends the test, because the checks below dereference the address; rows
        // after a failing one are then not looked at.
        ASSERT_TRUE(parse.address) << LinkProblemText(parse.problem);
        // An address comes with None, a refusal with a problem and no address; the refusal test
        // below checks the other half.
        EXPECT_EQ(parse.problem, LinkProblem::None);
        EXPECT_EQ(parse.address->kind, c.kind);
        EXPECT_EQ(parse.address->host, c.host);
        EXPECT_EQ(parse.address->hostKind, c.hostKind);
        EXPECT_EQ(parse.address->port, c.port);
    }
}

// A name of labels of 63 bytes, `lastLabel` bytes in its last one: 253 bytes for 61.
std::string NameOfLabels(std::size_t lastLabel) {
    const std::string label(63, 'a');
    // Three labels and three dots make 192 bytes, so 62 more give 254, one beyond the longest
    // name, while every label stays within its own 63. Only the total length can then be what
    // refuses it.
    return label + '.' + label + '.' + label + '.' + std::string(lastLabel, 'b');
}

TEST(LinkAddress, SaysWhyAMalformedLinkIsRefused) {
    const std::string longLabel(64, 'a');
    const std::string longName = NameOfLabels(62);
    const struct {
        // Owned strings, unlike the pointers in the tables above: two rows are joined at run time,
        // and a pointer into such a temporary would dangle.
        std::string text;
        LinkProblem problem;
    } cases[] = {
        {"udp://10.0.0.5:4001", LinkProblem::UnknownScheme},
        {"tcp+tls://10.0.0.5:4001", LinkProblem::UnknownScheme},
        {"tcp://:4001", LinkProblem::NoHost},
        {"tcp://", LinkProblem::NoHost},
        {"tcp://10.0.0.5", LinkProblem::NoPort},
        {"tcp://10.0.0.5:", LinkProblem::NoPort},
        {"tcp://[::1]", LinkProblem::NoPort},
        {"tcp://[::1]4001", LinkProblem::NoPort},
        {"tcp://10.0.0.5:0", LinkProblem::BadPort},
        {"tcp://10.0.0.5:65536", LinkProblem::BadPort},
        {"tcp://10.0.0.5:100000", LinkProblem::BadPort},
        {"tcp://10.0.0.5:http", LinkProblem::BadPort},
        {"tcp://10.0.0.5:-1", LinkProblem::BadPort},
        {"tcp://10.0.0.5: 4001", LinkProblem::BadPort},
        {"tcp://10.0.0.5:4001/", LinkProblem::TextAfterPort},
        {"tcp://10.0.0.5:4001,echo", LinkProblem::TextAfterPort},
        {"tcp://10.0.0.5:4001 ", LinkProblem::TextAfterPort},
        {"tcp://10.0.0.256:4001", LinkProblem::BadIpv4},
        {"tcp://10.0.0:4001", LinkProblem::BadIpv4},
        {"tcp://10.0.0.5.6:4001", LinkProblem::BadIpv4},
        {"tcp://010.0.0.5:4001", LinkProblem::BadIpv4},
        {"tcp://10..0.5:4001", LinkProblem::BadIpv4},
        {"tcp://127.1:4001", LinkProblem::BadIpv4},
        {"tcp://2130706433:4001", LinkProblem::BadIpv4},
        // The resolver's other number forms (inet_aton): never taken for another address.
        {"tcp://0x7f.1:4001", LinkProblem::NumericHost},
        {"tcp://0x7f000001:4001", LinkProblem::NumericHost},
        {"tcp://0X7F.0.0.1:4001", LinkProblem::NumericHost},
        {"tcp://127.0.0.0x1:4001", LinkProblem::NumericHost},
        {"tcp://0xfe:4001", LinkProblem::NumericHost},
        {"tcp://0x:4001", LinkProblem::NumericHost},
        {"tcp://0x7f.1.:4001", LinkProblem::NumericHost},
        {"tcp://::1:4001", LinkProblem::BadHost},
        {"tcp://user@gw:4001", LinkProblem::BadHost},
        {"tcp://gw/x:4001", LinkProblem::BadHost},
        {"tcp://-gw:4001", LinkProblem::BadHost},
        {"tcp://gw-:4001", LinkProblem::BadHost},
        {"tcp://gw..plant:4001", LinkProblem::BadHost},
        {"tcp://g w:4001", LinkProblem::BadHost},
        {"tcp://" + longLabel + ":4001", LinkProblem::BadHost},
        {"tcp://" + longName + ":4001", LinkProblem::BadHost},
        {"tcp://[10.0.0.5]:4001", LinkProblem::BadIpv6},
        {"tcp://[::1:4001", LinkProblem::BadIpv6},
        {"tcp://[1:2:3]:4001", LinkProblem::BadIpv6},
        {"tcp://[1:2:3:4:5:6:7:8:9]:4001", LinkProblem::BadIpv6},
        {"tcp://[1::2::3]:4001", LinkProblem::BadIpv6},
        {"tcp://[1:2:3:4:5:6:7::8]:4001", LinkProblem::BadIpv6},
        {"tcp://[12345::1]:4001", LinkProblem::BadIpv6},
        {"tcp://[fe80::1%]:4001", LinkProblem::BadIpv6},
        {"tcp://[]:4001", LinkProblem::BadIpv6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const LinkParse parse = ParseLinkAddress(c.text);
        // Nothing below needs the address, so a failure here still lets the problem and the
        // remaining rows be checked.
        EXPECT_FALSE(parse.address);
        EXPECT_EQ(parse.problem, c.problem) << LinkProblemText(parse.problem);
        // Every refusal needs words for the user. The characters are compared, since EXPECT_NE on
        // two C strings would compare their addresses.
        EXPECT_STRNE(LinkProblemText(parse.problem), "");
    }
}

// The longest host name that the rules allow is taken: the refusals above are the bounds'.
TEST(LinkAddress, TakesTheLongestLabelAndName) {
    // One label of exactly 63 bytes and one name of exactly 253, each a byte shorter than a
    // refused row above.
    for (const std::string& host : {std::string(63, 'a'), NameOfLabels(61)}) {
        // The size, 63 or 253, tells the rows apart better than long runs of one letter.
        SCOPED_TRACE(host.size());
        EXPECT_TRUE(ParseLinkAddress("tcp://" + host + ":1").address);
    }
}

}  // namespace
}  // namespace vr52::test
