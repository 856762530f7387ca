// Port numbers to device names outside Windows: VR52_COM<n> when set, else /dev/ttyUSB<n-1>.

#include "port/port_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/scoped_environment.h"

namespace vr52::test {
namespace {

TEST(PortNamesTest, EnvironmentOrFirstUsbAdapterAsPortOne) {
    const struct {
        const char* name;
        int setPort;  // 0: none set
        const char* value;
        int port;
        const char* device;
    } cases[] = {
        {"nothing set, port 1", 0, "", 1, "/dev/ttyUSB0"},
        {"nothing set, port 4", 0, "", 4, "/dev/ttyUSB3"},
        {"own variable", 2, "/dev/ttyACM0", 2, "/dev/ttyACM0"},
        {"pseudo-terminal", 1, "/dev/pts/7", 1, "/dev/pts/7"},
        {"another port's variable", 2, "/dev/ttyS0", 3, "/dev/ttyUSB2"},
        {"empty counts as unset", 4, "", 4, "/dev/ttyUSB3"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // VR52_COM1 to VR52_COM4: only the row's own set, as long as the row lasts.
        std::optional<test::ScopedEnvironment> ports[4];
        for (int n = 1; n <= 4; ++n) {
            ports[n - 1].emplace(
                "VR52_COM" + std::to_string(n),
                n == row.setPort ? std::optional<std::string>(row.value) : std::nullopt);
        }
        EXPECT_EQ(PortDeviceName(row.port), row.device);
    }
}

}  // namespace
}  // namespace vr52::test
