#pragma once

// What `vr52 ports` shows of each serial port, in its two forms: lines for people and one JSON
// array for scripts. No Qt here: the command hands in what the system's port list said, and
// the stable name, the window's port number and the access are looked up on the file system.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json_output.h"
#include "port/port_access.h"
#include "port/port_assignment.h"

namespace vr52 {

// What the system's port list says of one port; empty texts where it knows nothing.
struct ListedPort {
    std::string device;  // "/dev/ttyUSB0"
    std::string description;
    std::string manufacturer;
    std::string serialNumber;
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
};

// One port of the listing.
struct PortEntry {
    ListedPort port;
    std::string stableName;  // the link under /dev/serial/by-id that leads to it; "" if none
    std::vector<int>
        comNumbers;           // the window's COM-n (1 to 4) that open it; one or none, as a rule
    bool present = true;      // false: a VR52_COM<n> names it, but there is no such device
    int accessError = 0;      // errno of access(2) for reading and writing; 0 when allowed
    DeviceGroupAccess group;  // the group that owns the device and what joining it would do
};

// The link in `directory` that leads to the same file as `device` (both resolved), as
// directory/name; the first by name when several do; "" when none does.
std::string StableName(const std::string& device, const std::filesystem::path& directory);

// What `vr52 ports --assign` stores for `device`: its stable name in `directory` when it has
// one, so that the entry survives replugging (a name already in `directory` stays as given);
// else the path made absolute.
std::string DeviceToAssign(const std::string& device, const std::filesystem::path& directory);

// The port numbers 1 to 4 whose device (port_assignment.h: VR52_COM<n>, else the user's or the
// system's assignment file, else /dev/ttyUSB<n-1>) is `device` once links are resolved, in
// rising order.
std::vector<int> ComNumbersOf(const std::string& device);

// "" when this user may open the port; else why not and, where it helps, what to do ("access
// to DEVICE refused: ...; ...: add the user to the dialout group ...").
std::string AccessProblem(const PortEntry& entry);

// The ports of `listed`, completed from the file system, and after them each device that a
// COM-n opens and the list lacks (a pseudo-terminal named by VR52_COM<n>), or that a
// VR52_COM<n> or an assignment file names and does not exist (present false); not a network
// link, which is no serial port. A missing
// /dev/ttyUSB<n-1> that no variable names is not shown: it only means that no adapter is plugged in
// there. The listed ports come in the order of their names, ttyUSB2 before ttyUSB10.
std::vector<PortEntry> MakeListing(std::vector<ListedPort> listed,
                                   const std::filesystem::path& byIdDirectory);

// What the command writes: `out` to standard output; `problem` ("" or kNoPortsText) to
// standard error; `status` 0 when a port is present, else 1.
struct PortsOutput {
    std::string out;
    std::string problem;
    int status = 0;
};
PortsOutput PresentPorts(const std::vector<PortEntry>& entries, bool json);
// The entries as the JSON array "ports" of `vr52 ports --json`.
Json PortsJson(const std::vector<PortEntry>& entries);

// Where the window's COM-1 to COM-4 lead and why, and the assignment files that may say so.
struct ComSection {
    std::vector<PortAssignment> ports;  // COM-1 first
    AssignmentFile userFile;
    AssignmentFile systemFile;
};
ComSection ReadComSection();

// "COM-2: /dev/pts/3 (user file /home/u/.config/vr52/ports.ini)\n", the device followed by
// ", echo" when its adapter echoes and ", rs485" when its openings switch the RS-485 mode on,
// with ": PROBLEM" before the line's end when the entry is of
// no use.
std::string ComLine(int number, const PortAssignment& port);

// The section as lines for people ("COM-2: /dev/pts/3 (user file ~/.config/vr52/ports.ini)",
// then one line per file).
std::string PresentComSection(const ComSection& section);
// The section as the JSON members "com" and "files" of `vr52 ports --json`'s object.
Json ComSectionJson(const ComSection& section);

}  // namespace vr52
