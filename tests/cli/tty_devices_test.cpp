// The system's list of serial ports read from a sysfs tree made in a scratch folder: links and
// attribute files as Linux lays them out for a USB adapter, a board's port, the consoles and
// the ports that are no line to a device.

#include "tty_devices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vr52::test {
namespace {

namespace fs = std::filesystem;

class TtyDevicesTest : public ::testing::Test {
  protected:
    TtyDevicesTest()
        : root_(fs::temp_directory_path() / ("vr52_tty_" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "class/tty");
    }
    ~TtyDevicesTest() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // A tty entry of the class folder; with `hardware` (under devices/), its device link.
    void Tty(const std::string& name, const std::string& hardware = "") {
        const fs::path entry = root_ / "class/tty" / name;
        fs::create_directories(entry);
        if (hardware.empty()) return;
        fs::create_directories(root_ / "devices" / hardware);
        fs::create_directory_symlink(root_ / "devices" / hardware, entry / "device");
    }
    void Attribute(const std::string& file, const std::string& text) {
        std::ofstream(root_ / "devices" / file) << text;
    }
    void Driver(const std::string& hardware, const std::string& driver) {
        fs::create_directories(root_ / "drivers" / driver);
        fs::create_directory_symlink(root_ / "drivers" / driver,
                                     root_ / "devices" / hardware / "driver");
    }
    std::vector<ListedPort> Listed() const {
        return TtyDevicesIn(root_ / "class/tty", root_ / "dev");
    }
    std::string Dev(const std::string& name) const { return (root_ / "dev" / name).string(); }

    fs::path root_;
};

TEST_F(TtyDevicesTest, ListsThePortsWithADeviceAndAUsbAdaptersDetails) {
    const std::string usb = "pci0000:00/usb1/1-2";
    Tty("ttyUSB0", usb + "/1-2:1.0/ttyUSB0");
    Attribute(usb + "/idVendor", "0403\n");
    Attribute(usb + "/idProduct", "6001\n");
    Attribute(usb + "/product", "FT232R USB UART\n");
    Attribute(usb + "/manufacturer", "FTDI\n");
    Attribute(usb + "/serial", "A10KQ9XZ\n");
    Tty("ttyAMA0", "platform/fe201000.serial");  // a board's own port: nothing more known
    Tty("tty0");                                 // consoles and the like have no device
    Tty("ptmx");
    for (const char* name : {"rfcomm0", "ttyGS0", "tnt0"})
        Tty(name, std::string("virtual/") + name);
    Tty("ttyS0", "platform/serial8250/ttyS0");  // the 8250 driver's port without a chip
    Driver("platform/serial8250/ttyS0", "serial8250");

    const std::vector<ListedPort> ports = Listed();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].device, Dev("ttyAMA0"));
    EXPECT_EQ(ports[0].description, "");
    EXPECT_EQ(ports[0].vendorId, std::nullopt);
    EXPECT_EQ(ports[1].device, Dev("ttyUSB0"));
    EXPECT_EQ(ports[1].description, "FT232R USB UART");
    EXPECT_EQ(ports[1].manufacturer, "FTDI");
    EXPECT_EQ(ports[1].serialNumber, "A10KQ9XZ");
    EXPECT_EQ(ports[1].vendorId, 0x0403);
    EXPECT_EQ(ports[1].productId, 0x6001);
}

TEST_F(TtyDevicesTest, MalformedIdsAreNoIdsAndNoClassFolderIsNoPort) {
    const std::string usb = "usb1/1-1";
    Tty("ttyACM0", usb + "/1-1:1.0/tty/ttyACM0");
    Attribute(usb + "/idVendor", "2341x\n");
    Attribute(usb + "/idProduct", "\n");
    const std::vector<ListedPort> ports = Listed();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].vendorId, std::nullopt);
    EXPECT_EQ(ports[0].productId, std::nullopt);

    EXPECT_TRUE(TtyDevicesIn(root_ / "none", root_ / "dev").empty());
}

}  // namespace
}  // namespace vr52::test
