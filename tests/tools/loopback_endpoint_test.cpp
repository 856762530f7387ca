// Where the simulator may listen: the loopback only, in the forms a technician types, and the
// link a reader opens to reach it.
#include "loopback_endpoint.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vr52::test {
namespace {

TEST(LoopbackEndpoint, TakesTheLoopbackInEveryForm) {
    const struct {
        const char* text;
        LoopbackEndpoint endpoint;
    } cases[] = {
        {"5020", {"127.0.0.1", 5020}},
        {"0", {"127.0.0.1", 0}},
        {"65535", {"127.0.0.1", 65535}},
        {"localhost:502", {"127.0.0.1", 502}},
        {"127.0.0.1:1", {"127.0.0.1", 1}},
        // All of 127.0.0.0/8 is this machine's.
        {"127.255.255.254:7", {"127.255.255.254", 7}},
        {"127.0.0.2:0", {"127.0.0.2", 0}},
        {"[::1]:5020", {"::1", 5020}},
        {"[0:0:0:0:0:0:0:1]:1", {"::1", 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseLoopbackEndpoint(c.text), c.endpoint);
    }
}

TEST(LoopbackEndpoint, RefusesOtherAddressesAndBadTextsSayingWhy) {
    const std::string notLoopback =
        "is not on the loopback (127.0.0.0/8, [::1] or localhost): the simulator serves this "
        "machine only";
    const std::string notHostPort = "is not [HOST:]PORT with a port number";
    const std::string v6 = "is not [HOST:]PORT: an IPv6 address is [::1]:PORT";
    const struct {
        const char* text;
        std::string why;
    } cases[] = {
        // Every interface, a neighbour's address and a name are all reachable from outside.
        {"0.0.0.0:5020", notLoopback},
        {"192.168.1.10:502", notLoopback},
        {"128.0.0.1:502", notLoopback},
        {"[::]:5020", notLoopback},
        {"[::ffff:127.0.0.1]:5020", notLoopback},
        {"[fe80::1]:5020", notLoopback},
        {"meter-gw:502", notLoopback},
        {"127.1:502", notLoopback},
        {"", notHostPort},
        {"x", notHostPort},
        {"502x", notHostPort},
        {"-1", notHostPort},
        {"localhost", notHostPort},
        {"127.0.0.1:", notHostPort},
        {"65536", "has a port out of range 0 to 65535"},
        {"127.0.0.1:99999999999999999999", "has a port out of range 0 to 65535"},
        {"::1:5020", v6},
        {"[::1]5020", v6},
        {"[::1]", v6},
        {":5020", "is not [HOST:]PORT: HOST is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const LoopbackEndpoint endpoint = ParseLoopbackEndpoint(c.text);
            ADD_FAILURE() << "accepted as " << endpoint.address << " port " << endpoint.port;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.why);
        }
    }
}

TEST(LoopbackEndpoint, LinkNamesTheSchemeOfTheFraming) {
    EXPECT_EQ(LinkText({"127.0.0.1", 5020}, ReaderFraming::Rtu), "tcp://127.0.0.1:5020");
    EXPECT_EQ(LinkText({"127.0.0.2", 1}, ReaderFraming::ModbusTcp), "modbus-tcp://127.0.0.2:1");
    EXPECT_EQ(LinkText({"::1", 65535}, ReaderFraming::Rtu), "tcp://[::1]:65535");
    EXPECT_EQ(LinkText({"::1", 502}, ReaderFraming::ModbusTcp), "modbus-tcp://[::1]:502");
}

}  // namespace
}  // namespace vr52::test
