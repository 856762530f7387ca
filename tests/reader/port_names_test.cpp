// Port numbers to device names outside Windows: VR52_COM<n> when set, else /dev/ttyUSB<n-1>.

#include "reader/port_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace vr52 {
namespace {

// Sets or removes VR52_COM1 to VR52_COM4 for one test and puts back what was there.
class PortEnvironment {
  public:
    PortEnvironment() {
        for (int n = 1; n <= 4; ++n) {
            const char* value = std::getenv(Name(n).c_str());
            if (value != nullptr) saved_[n - 1] = value;
            ::unsetenv(Name(n).c_str());
        }
    }
    ~PortEnvironment() {
        for (int n = 1; n <= 4; ++n) {
            if (saved_[n - 1]) {
                ::setenv(Name(n).c_str(), saved_[n - 1]->c_str(), 1);
            } else {
                ::unsetenv(Name(n).c_str());
            }
        }
    }
    void Set(int n, const char* value) { ::setenv(Name(n).c_str(), value, 1); }

  private:
    static std::string Name(int n) { return "VR52_COM" + std::to_string(n); }
    std::optional<std::string> saved_[4];
};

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
        PortEnvironment environment;
        if (row.setPort != 0) environment.Set(row.setPort, row.value);
        EXPECT_EQ(PortDeviceName(row.port), row.device);
    }
}

}  // namespace
}  // namespace vr52
