// Port names and the access probe on Windows: COM<n>, and no access check of its own.
#include <gtest/gtest.h>

#include "port/port_access.h"
#include "port/port_names.h"
#include "support/scoped_environment.h"

namespace vr52::test {
namespace {

TEST(WindowsPortNames, NumberGivesComNameUnlessTheEnvironmentNamesAnother) {
    // As on Linux, VR52_COM<n> points a port elsewhere; an empty one is not set.
    const test::ScopedEnvironment elsewhere("VR52_COM2", "COM7");
    const test::ScopedEnvironment empty("VR52_COM3", "");
    const struct {
        int number;
        const char* device;
    } cases[] = {{1, "COM1"}, {2, "COM7"}, {3, "COM3"}, {4, "COM4"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.number);
        EXPECT_EQ(PortDeviceName(row.number), row.device);
    }
}

TEST(WindowsPortAccess, ARefusedOpeningIsAHolderNotMissingRights) {
    // 0 makes the port layer report "ie_Open - device already open" for a refused opening.
    for (const char* device : {"COM1", "COM4", "C:\\no\\such\\file"}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(DeviceAccessError(device), 0);
        EXPECT_EQ(DeviceGroup(device), "");
    }
}

}  // namespace
}  // namespace vr52::test
