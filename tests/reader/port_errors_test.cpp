// Qt's open errors to the messages the user sees. A held port and a refused access both come
// from Qt as PermissionError; access(2) on the device tells them apart.

#include "reader/port_errors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

namespace vr52 {
namespace {

TEST(PortErrorsTest, OpenFailuresByKind) {
    const struct {
        const char* name;
        QSerialPort::SerialPortError qtError;
        int accessError;
        ComPortErrorKind kind;
        std::string message;  // exact, or the parts that must all appear
        std::vector<std::string> parts;
    } cases[] = {
        {"missing device",
         QSerialPort::DeviceNotFoundError,
         ENOENT,
         ComPortErrorKind::NoSuchPort,
         "ie_BadId - Specified comport doesn't exist",
         {}},
        {"held by another program",
         QSerialPort::PermissionError,
         0,
         ComPortErrorKind::PortBusy,
         "ie_Open - device already open",
         {}},
        {"vanished after Qt tried",
         QSerialPort::PermissionError,
         ENOENT,
         ComPortErrorKind::NoSuchPort,
         "ie_BadId - Specified comport doesn't exist",
         {}},
        {"user may not open it",
         QSerialPort::PermissionError,
         EACCES,
         ComPortErrorKind::AccessRefused,
         "",
         {"/dev/ttyUSB0", "Permission denied", "dialout"}},
        {"not a serial line",
         QSerialPort::UnsupportedOperationError,
         0,
         ComPortErrorKind::Other,
         "",
         {"/dev/ttyUSB0", "Inappropriate ioctl for device"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string reason = row.qtError == QSerialPort::UnsupportedOperationError
                                       ? "Inappropriate ioctl for device"
                                       : "Permission error while locking the device";
        const EComPortError error = OpenError(row.qtError, "/dev/ttyUSB0", reason, row.accessError);
        EXPECT_EQ(error.Kind(), row.kind);
        if (!row.message.empty()) {
            EXPECT_EQ(error.Message(), row.message);
        }
        for (const std::string& part : row.parts) {
            EXPECT_NE(error.Message().find(part), std::string::npos) << error.Message();
        }
        if (row.kind == ComPortErrorKind::AccessRefused) {
            EXPECT_EQ(error.Message().find("ie_Open"), std::string::npos);
        }
    }
}

TEST(PortErrorsTest, RefusedAccessNamesTheGroupToJoin) {
    const struct {
        std::string owner;
        std::string join;
    } cases[] = {{"dialout", "dialout"}, {"uucp", "uucp"}, {"root", "dialout"}, {"", "dialout"}};
    for (const auto& row : cases) {
        SCOPED_TRACE("owned by group '" + row.owner + "'");
        const EComPortError error = OpenError(QSerialPort::PermissionError, "/dev/ttyS0",
                                              "Permission denied", EACCES, row.owner);
        EXPECT_EQ(error.Kind(), ComPortErrorKind::AccessRefused);
        EXPECT_NE(error.Message().find("usermod -aG " + row.join + " "), std::string::npos)
            << error.Message();
    }
}

TEST(PortErrorsTest, LostLineIsAHangUp) {
    for (const auto qtError : {QSerialPort::ReadError, QSerialPort::ResourceError}) {
        const EComPortError error = LineError(qtError, "/dev/pts/3", "Input/output error");
        EXPECT_EQ(error.Kind(), ComPortErrorKind::HungUp);
        EXPECT_NE(error.Message().find("/dev/pts/3"), std::string::npos);
    }
    EXPECT_EQ(LineError(QSerialPort::WriteError, "/dev/pts/3", "No space").Kind(),
              ComPortErrorKind::Other);
}

TEST(PortErrorsTest, AccessLookSeesWhatThisUserMayOpen) {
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
}  // namespace vr52
