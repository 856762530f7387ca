// What access(2) says of a device: the probe that tells a held port from a refused access.

#include "port/port_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

namespace vr52::test {
namespace {

TEST(PortAccessTest, AccessLookSeesWhatThisUserMayOpen) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vr52_access_" + std::to_string(::getpid()));
    std::FILE* created = std::fopen(file.c_str(), "w");
    ASSERT_NE(created, nullptr);
    std::fclose(created);
    EXPECT_EQ(DeviceAccessError(file.string()), 0);
    EXPECT_EQ(DeviceAccessError((file / "missing").string()), ENOTDIR);
    EXPECT_EQ(DeviceAccessError(file.string() + ".missing"), ENOENT);
    ::chmod(file.c_str(), 0);
    // Root may open anything; only an ordinary user sees the refusal.
    EXPECT_EQ(DeviceAccessError(file.string()), ::geteuid() == 0 ? 0 : EACCES);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace vr52::test
