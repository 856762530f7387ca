// The port listing's parts: the stable name through /dev/serial/by-id, the window's port number
// of a device, the access hint, the listing made of the system's list and the COM variables,
// and its two printed forms. Devices are plain files in a scratch folder, with links to them:
// the resolution of names is what is tested, not the devices.

#include "ports_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_environment.h"

namespace vr52::test {
namespace {

namespace fs = std::filesystem;

// Checks the listing step by step, from resolving a device name to the printed text. This class
// supplies files and links in place of devices, and ComVariables fixes where the four window ports
// lead while a test runs. The lookup functions are tried on those first, then MakeListing, which
// joins their results into entries. The printing tests take entries built by hand, so their
// expected text does not depend on the machine.
class ScratchFolder {
  public:
    // The process id and the test's name keep tests that run at the same time apart.
    // current_test_info is null outside a running test, so the object has to be made within one.
    ScratchFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("vr52_ports_" + std::to_string(::getpid()) + "_" + test->name());
        // A folder left by an earlier process with the same id would make create_symlink fail on
        // links that already exist.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The form with an error code does not throw; an exception leaving a destructor would end
        // the program.
        fs::remove_all(path_, ignored);
    }
    // Two copies would own one folder, and the first to go would delete it under the other.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // A plain file standing in for a device; its folders are made as needed.
    std::string File(const std::string& name) const {
        const fs::path file = path_ / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file).put('\n');
        return file.string();
    }
    // The target is stored as given and need not exist. A relative one counts from the link's own
    // folder: dev/meter with target ttyUSB0 leads to dev/ttyUSB0.
    std::string Link(const std::string& name, const fs::path& target) const {
        const fs::path link = path_ / name;
        fs::create_directories(link.parent_path());
        fs::create_symlink(target, link);
        return link.string();
    }
    // Only joins the names and creates nothing, so it can also name a device that is meant to be
    // missing.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

// VR52_COM1 to VR52_COM4 as given (nullopt: unset) for the life of the guard.
class ComVariables {
  public:
    // The assignment files are looked for where there are none: the user's own do not count.
    explicit ComVariables(const std::vector<std::optional<std::string>>& values)
        : userFiles_("XDG_CONFIG_HOME", "/nonexistent"),
          systemFiles_("XDG_CONFIG_DIRS", "/nonexistent") {
        // Values beyond the end of the list count as unset. {nullopt, pts} thus sets VR52_COM2 and
        // clears 1, 3 and 4, whatever the caller's environment holds.
        for (int n = 1; n <= 4; ++n) {
            const std::size_t i = static_cast<std::size_t>(n - 1);
            variables_[i].emplace("VR52_COM" + std::to_string(n),
                                  i < values.size() ? values[i] : std::nullopt);
        }
    }

  private:
    test::ScopedEnvironment userFiles_;
    test::ScopedEnvironment systemFiles_;
    // Empty until the constructor's loop gives each one its variable's name and value.
    std::optional<test::ScopedEnvironment> variables_[4];
};

TEST(PortsListingTest, AnAssignmentKeepsTheStableNameOfTheDevice) {
    const ScratchFolder scratch;
    const std::string usb0 = scratch.File("dev/ttyUSB0");
    const std::string acm0 = scratch.File("dev/ttyACM0");
    const std::string ftdiFirst = scratch.Link("by-id/usb-FTDI_A1-if00-port0", usb0);
    // A second stable name for the same device. A1 sorts before Z9, so the first is chosen when
    // the device is given by another name, but this one is kept when it is given itself.
    const std::string ftdiSecond = scratch.Link("by-id/usb-FTDI_Z9-if00-port0", usb0);
    const std::string meter = scratch.Link("dev/meter", "ttyUSB0");
    // Passed in place of the system's folder, so adapters plugged into this machine play no part.
    const std::string byId = scratch / "by-id";
    const struct {
        const char* name;
        std::string device;
        std::string stored;
    } cases[] = {
        {"the kernel's name becomes the stable one", usb0, ftdiFirst},
        {"so does another link to it", meter, ftdiFirst},
        {"a stable name given stays as given", ftdiSecond, ftdiSecond},
        {"no stable name: the path as given", acm0, acm0},
        {"made absolute and plain", scratch / "dev/../dev/./ttyACM0", acm0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Plain files are accepted here and only names are worked out. The last row tidies
        // dev/../dev/./ttyACM0 to dev/ttyACM0.
        EXPECT_EQ(DeviceToAssign(row.device, byId), row.stored);
    }
}

TEST(PortsListingTest, StableNameIsTheLinkThatLeadsToTheDevice) {
    const ScratchFolder scratch;
    const std::string usb0 = scratch.File("dev/ttyUSB0");
    const std::string usb1 = scratch.File("dev/ttyUSB1");
    scratch.File("dev/ttyACM0");
    // Resolves to itself, so a search that did not ask for links would report it as its own stable
    // name.
    scratch.File("by-id/not-a-link");
    // Relative to by-id, not to the working folder: ../dev/ttyUSB0 is found only if it is resolved
    // from where the link lies.
    const std::string ftdi = scratch.Link("by-id/usb-FTDI_A1-if00-port0", "../dev/ttyUSB0");
    // Made before the A9 link on purpose of order: the expected answer is the first by name, not
    // the first created.
    scratch.Link("by-id/usb-Prolific_B2-if00", usb1);
    const std::string prolificFirst = scratch.Link("by-id/usb-Prolific_A9-if00", usb1);
    // ttyUSB9 is never created. Comparing the link's text with the device's path would match here,
    // yet the expected stable name is empty.
    scratch.Link("by-id/usb-gone-if00", scratch / "dev/ttyUSB9");
    scratch.Link("dev/meter", "ttyUSB0");
    const std::string byId = scratch / "by-id";

    const struct {
        const char* name;
        std::string device;
        std::string directory;
        std::string stableName;
    } cases[] = {
        {"relative link", usb0, byId, ftdi},
        {"two links: the first by name", usb1, byId, prolificFirst},
        {"device named through a link of its own", scratch / "dev/meter", byId, ftdi},
        {"no link leads to it", scratch / "dev/ttyACM0", byId, ""},
        {"missing device, though a dangling link names it", scratch / "dev/ttyUSB9", byId, ""},
        {"a plain file in the folder is no link", scratch / "by-id/not-a-link", byId, ""},
        {"no by-id folder (no USB adapter ever plugged in)", usb0, scratch / "none", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StableName(row.device, row.directory), row.stableName);
    }
}

TEST(PortsListingTest, ComNumberComparesResolvedDevices) {
    const ScratchFolder scratch;
    const std::string pts = scratch.File("pts/7");
    const std::string other = scratch.File("pts/8");
    const std::string link = scratch.Link("meter", pts);
    const struct {
        const char* name;
        std::vector<std::optional<std::string>> variables;  // VR52_COM1, VR52_COM2, ...
        std::string device;
        // In ascending order, one for each variable that leads to the device.
        std::vector<int> numbers;
    } cases[] = {
        {"named as it is", {std::nullopt, std::nullopt, pts}, pts, {3}},
        {"variable names a link to it", {std::nullopt, std::nullopt, link}, pts, {3}},
        {"device given through a link", {std::nullopt, pts}, link, {2}},
        {"two ports name it", {pts, std::nullopt, std::nullopt, link}, pts, {1, 4}},
        {"variables name other devices", {other, other, other, other}, pts, {}},
        {"first USB adapter, nothing set", {}, "/dev/ttyUSB0", {1}},
        {"fourth USB adapter, nothing set", {}, "/dev/ttyUSB3", {4}},
        {"USB adapter whose variable names another device",
         {std::nullopt, pts},
         "/dev/ttyUSB1",
         {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so its variables are put back before the next row sets others.
        const ComVariables variables(row.variables);
        // The /dev/ttyUSB rows rest on the defaults, where port N leads to ttyUSB(N-1): ttyUSB3 is
        // 4. A variable replaces its port's default, so with VR52_COM2 set elsewhere ttyUSB1 has
        // no number left.
        EXPECT_EQ(ComNumbersOf(row.device), row.numbers);
    }
}

TEST(PortsListingTest, AccessProblemNamesTheGroupToJoinWhereJoiningItHelps) {
    const struct {
        const char* name;
        // An errno value, with 0 for a device that may be opened. EACCES and EPERM are told as
        // refused access; EIO gets the plain "cannot open" text, without group advice even though
        // the row offers Join.
        int accessError;
        const char* group;
        // Decides whether the group is named at all: root's device is refused too, but with None
        // the message stops before any advice to join.
        GroupAdvice advice;
        std::string problem;
    } cases[] = {
        {"allowed", 0, "dialout", GroupAdvice::Join, ""},
        {"refused, dialout's device", EACCES, "dialout", GroupAdvice::Join,
         "access to /dev/ttyUSB0 refused: Permission denied; this user may not open the port: "
         "add the user to the dialout group (sudo usermod -aG dialout $USER) and log in again"},
        {"refused, another group's device", EACCES, "uucp", GroupAdvice::Join,
         "access to /dev/ttyUSB0 refused: Permission denied; this user may not open the port: "
         "add the user to the uucp group (sudo usermod -aG uucp $USER) and log in again"},
        {"not permitted, root's device", EPERM, "root", GroupAdvice::None,
         "access to /dev/ttyUSB0 refused: Operation not permitted; this user may not open the "
         "port"},
        {"refused, group unknown", EACCES, "", GroupAdvice::None,
         "access to /dev/ttyUSB0 refused: Permission denied; this user may not open the port"},
        {"no rights matter: no group named", EIO, "dialout", GroupAdvice::Join,
         "cannot open /dev/ttyUSB0: Input/output error"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        PortEntry entry;
        entry.port.device = "/dev/ttyUSB0";
        entry.accessError = row.accessError;
        entry.group = {row.group, row.advice};
        EXPECT_EQ(AccessProblem(entry), row.problem);
    }
}

TEST(PortsListingTest, ListingAddsTheWindowsPortsThatTheSystemDoesNotList) {
    const ScratchFolder scratch;
    const std::string usb0 = scratch.File("dev/ttyUSB0");
    const std::string s2 = scratch.File("dev/ttyS2");
    const std::string s10 = scratch.File("dev/ttyS10");
    const std::string pts = scratch.File("pts/7");
    const std::string ftdi = scratch.Link("by-id/usb-FTDI_A1-if00-port0", usb0);
    const std::string missing = scratch / "dev/ttyUSB7";
    // COM-1 reaches usb0 through a link and must join the adapter's entry instead of adding one.
    // COM-2 and COM-4 name the same file and share an entry. COM-3 names no file, so its entry is
    // marked as not present.
    const ComVariables variables({scratch.Link("meter", usb0), pts, missing, pts});

    ListedPort builtIn2;
    builtIn2.device = s2;
    ListedPort builtIn10;
    builtIn10.device = s10;
    ListedPort adapter;
    adapter.device = usb0;
    adapter.description = "FT232R USB UART";
    adapter.vendorId = 0x0403;
    // Given as ttyS10, ttyUSB0, ttyS2, the ports come back as ttyS2, ttyS10, ttyUSB0. Numbers are
    // compared by value, since plain text order would put S10 before S2. The devices known only
    // from the variables follow, by their lowest port number.
    const std::vector<PortEntry> entries =
        MakeListing({builtIn10, adapter, builtIn2}, scratch / "by-id");

    const struct {
        std::string device;
        std::string stableName;
        std::vector<int> comNumbers;
        bool present;
    } expected[] = {
        {s2, "", {}, true},      {s10, "", {}, true},       {usb0, ftdi, {1}, true},
        {pts, "", {2, 4}, true}, {missing, "", {3}, false},
    };
    // Fatal, because the loop uses one index for both lists and would read past the end of the
    // shorter one.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].device);
        EXPECT_EQ(entries[i].port.device, expected[i].device);
        EXPECT_EQ(entries[i].stableName, expected[i].stableName);
        EXPECT_EQ(entries[i].comNumbers, expected[i].comNumbers);
        EXPECT_EQ(entries[i].present, expected[i].present);
        // Files of this test's own: whoever runs it may open them.
        EXPECT_EQ(entries[i].accessError, 0);
    }
    // Entry 2 is the adapter after sorting; what the system told about it must survive the sorting
    // and the added stable name.
    EXPECT_EQ(entries[2].port.description, "FT232R USB UART");
    EXPECT_EQ(entries[2].port.vendorId, 0x0403);
}

TEST(PortsListingTest, UnnamedMissingUsbAdaptersAreNotListed) {
    // Whichever /dev/ttyUSB0 to 3 this machine has: those present are listed, the others not.
    const ComVariables variables({});
    // The system's list is empty and no variable is set, so entries can come only from the default
    // ttyUSB0 to 3. With none of them plugged in, the loop has nothing to check and the test
    // passes.
    for (const PortEntry& entry : MakeListing({}, "/nonexistent")) {
        SCOPED_TRACE(entry.port.device);
        EXPECT_TRUE(entry.present);
        EXPECT_TRUE(fs::exists(entry.port.device));
    }
}

// Four entries that differ in what is known: everything, a refused device with few details, a bare
// device with two port numbers, and a named device that does not exist. Both printing tests use
// them, so a change here alters both expected texts.
std::vector<PortEntry> SampleEntries() {
    PortEntry adapter;
    adapter.port = {"/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A10K3XYZ", 0x0403, 0x6001};
    adapter.stableName = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0";
    adapter.comNumbers = {1};
    PortEntry builtIn;
    builtIn.port.device = "/dev/ttyS0";
    // The quotation marks are printed as they are in the lines but must be escaped in JSON.
    builtIn.port.description = "16550A \"built-in\"";
    // Shorter than four hex digits, to show the padding: 0x1a is printed as 001a.
    builtIn.port.vendorId = 0x1a;
    builtIn.accessError = EACCES;
    builtIn.group = {"dialout", GroupAdvice::Join};
    PortEntry pts;
    pts.port.device = "/dev/pts/3";
    pts.comNumbers = {2, 4};
    PortEntry missing;
    missing.port.device = "/dev/ttyUSB7";
    missing.comNumbers = {3};
    missing.present = false;
    return {adapter, builtIn, pts, missing};
}

TEST(PortsListingTest, LinesForPeople) {
    // Details that are not known get no line at all, and a missing device has a "present: no" line
    // in place of the access line.
    const PortsOutput output = PresentPorts(SampleEntries(), false);
    EXPECT_EQ(output.out,
              "/dev/ttyUSB0\n"
              "  by-id: /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0\n"
              "  description: FT232R USB UART\n"
              "  maker: FTDI\n"
              "  serial number: A10K3XYZ\n"
              "  USB vendor id: 0403\n"
              "  USB product id: 6001\n"
              "  window port: COM-1\n"
              "  access: yes\n"
              "\n"
              "/dev/ttyS0\n"
              "  description: 16550A \"built-in\"\n"
              "  USB vendor id: 001a\n"
              "  window port: none (VR52_COM<N>=/dev/ttyS0 makes it COM-<N>)\n"
              "  access: no: access to /dev/ttyS0 refused: Permission denied; this user may not "
              "open the port: add the user to the dialout group (sudo usermod -aG dialout $USER) "
              "and log in again\n"
              "\n"
              "/dev/pts/3\n"
              "  window port: COM-2, COM-4\n"
              "  access: yes\n"
              "\n"
              "/dev/ttyUSB7\n"
              "  window port: COM-3\n"
              "  present: no, there is no such device\n");
    EXPECT_EQ(output.problem, "");
    // One present port is enough for 0; neither the refused device nor the missing one changes
    // that.
    EXPECT_EQ(output.status, 0);
}

TEST(PortsListingTest, OneJsonArrayForScripts) {
    // Unlike the lines, each object has the same keys, with null for what is unknown. For access,
    // false means refused and null means that there is no device to try. The ids are strings,
    // which keeps the leading zeros of the hex form.
    const PortsOutput output = PresentPorts(SampleEntries(), true);
    EXPECT_EQ(
        output.out,
        "[{\"device\":\"/dev/ttyUSB0\","
        "\"byId\":\"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0\","
        "\"description\":\"FT232R USB UART\",\"manufacturer\":\"FTDI\","
        "\"serialNumber\":\"A10K3XYZ\",\"vendorId\":\"0403\",\"productId\":\"6001\","
        "\"com\":[1],\"present\":true,\"access\":true,\"accessError\":null},"
        "{\"device\":\"/dev/ttyS0\",\"byId\":null,\"description\":\"16550A \\\"built-in\\\"\","
        "\"manufacturer\":null,\"serialNumber\":null,\"vendorId\":\"001a\",\"productId\":null,"
        "\"com\":[],\"present\":true,\"access\":false,\"accessError\":\"access to /dev/ttyS0 "
        "refused: Permission denied; this user may not open the port: add the user to the "
        "dialout group (sudo usermod -aG dialout $USER) and log in again\"},"
        "{\"device\":\"/dev/pts/3\",\"byId\":null,\"description\":null,\"manufacturer\":null,"
        "\"serialNumber\":null,\"vendorId\":null,\"productId\":null,\"com\":[2,4],"
        "\"present\":true,\"access\":true,\"accessError\":null},"
        "{\"device\":\"/dev/ttyUSB7\",\"byId\":null,\"description\":null,\"manufacturer\":null,"
        "\"serialNumber\":null,\"vendorId\":null,\"productId\":null,\"com\":[3],"
        "\"present\":false,\"access\":null,\"accessError\":null}]\n");
    EXPECT_EQ(output.status, 0);
}

TEST(PortsListingTest, NoPresentPortSaysWhatToCheck) {
    // Without the "vr52: ports: " that a user sees in front of it; PresentPorts returns the bare
    // message.
    const std::string noPorts =
        "no serial ports found: plug in the adapter, check the cable, and see `dmesg` for its "
        "driver (ttyUSB/ttyACM)";
    PortEntry missing;
    missing.port.device = "/dev/ttyUSB7";
    missing.comNumbers = {3};
    // An entry that is not present does not count as a port, so this list ends like an empty one,
    // though its block is still printed.
    missing.present = false;
    const struct {
        const char* name;
        std::vector<PortEntry> entries;
        bool json;
        std::string out;
    } cases[] = {
        {"nothing", {}, false, ""},
        {"nothing, JSON", {}, true, "[]\n"},
        {"only a named device that does not exist",
         {missing},
         false,
         "/dev/ttyUSB7\n"
         "  window port: COM-3\n"
         "  present: no, there is no such device\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const PortsOutput output = PresentPorts(row.entries, row.json);
        // The advice stays out of this text, so a script still gets a valid empty array when
        // nothing is found.
        EXPECT_EQ(output.out, row.out);
        EXPECT_EQ(output.problem, noPorts);
        EXPECT_EQ(output.status, 1);
    }
}

}  // namespace
}  // namespace vr52::test
