// Any bytes as an assignment file: the reading gives each port one clear state (a device, a
// failure with its reason, or nothing), a port fails only for a fault that the file's faults
// tell, and a file without faults has no port failing. And the writer's round trip: for such a
// file, what --assign writes reads back as exactly the entry it was given, with the other ports
// as they were and no fault added.
//
// Input: byte 0 picks the port, byte 1 the echo word (bit 0), the rs485 word (bit 1) and the
// length of the device (the rest), then the device, then the file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "port/port_assignment_format.h"

namespace {

using vr52::assignment_format::ParsedFile;
using vr52::assignment_format::PortEntry;

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void CheckStates(const ParsedFile& parsed) {
    bool anyUnusable = false;
    for (const PortEntry& port : parsed.ports) {
        switch (port.state) {
            case PortEntry::State::Unnamed:
                Check(port.device.empty() && port.problem.empty() && !port.echo, "unnamed port");
                break;
            case PortEntry::State::Named:
                Check(!port.device.empty() && port.problem.empty(), "named port");
                Check(port.device.find('\0') == std::string::npos, "NUL in a device");
                break;
            case PortEntry::State::Unusable:
                Check(port.device.empty() && !port.problem.empty(), "unusable port");
                anyUnusable = true;
                break;
        }
    }
    Check(!anyUnusable || !parsed.faults.empty(), "a port fails for no fault of the file");
    for (const std::string& fault : parsed.faults) Check(!fault.empty(), "an empty fault");
}

// Whether `text` is UTF-8 that a UTF-16 file can hold (no surrogates, nothing over U+10FFFF).
bool ValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || i + length > text.size()) return false;
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 0x2) return false;
            code = code << 6 | (next & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2 * vr52::assignment_format::kMaxFileBytes) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ParsedFile parsed = vr52::assignment_format::ParseAssignmentFile(bytes);
    CheckStates(parsed);
    Check(vr52::assignment_format::ParseAssignmentFile(bytes).faults == parsed.faults,
          "the reading is no function of the bytes");

    if (size < 2) return 0;
    const int number = data[0] % vr52::assignment_format::kPorts + 1;
    const bool echo = (data[1] & 1) != 0;
    const bool rs485 = (data[1] & 2) != 0;
    const std::size_t deviceLength = std::min<std::size_t>(data[1] >> 2, size - 2);
    const std::string device(bytes.substr(2, deviceLength));
    const std::string_view file = bytes.substr(2 + deviceLength);
    const ParsedFile before = vr52::assignment_format::ParseAssignmentFile(file);
    // Only a file without faults is changed, and a device is a text without NUL.
    if (!before.faults.empty() || device.find('\0') != std::string::npos || !ValidUtf8(device)) {
        return 0;
    }
    const auto edited =
        vr52::assignment_format::WithAssignment(file, number, device, echo, rs485, "\n");
    Check(edited.has_value(), "a readable file cannot be changed");
    const ParsedFile after = vr52::assignment_format::ParseAssignmentFile(*edited);
    CheckStates(after);
    Check(after.faults.empty(), "the change adds a fault");
    const PortEntry meant =
        device.empty() ? PortEntry{} : PortEntry{PortEntry::State::Named, device, echo, {}, rs485};
    for (int port = 1; port <= vr52::assignment_format::kPorts; ++port) {
        const auto index = static_cast<std::size_t>(port - 1);
        if (port == number) {
            Check(after.ports[index] == meant, "the entry does not read back as written");
        } else {
            Check(after.ports[index] == before.ports[index], "another port changed");
        }
    }
    return 0;
}
