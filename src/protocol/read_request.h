#pragma once

#include <array>
#include <cstdint>

namespace vr52 {

// Function 3 (read holding registers), ten registers from 0x0104, for one bus address.
using ReadRequest = std::array<std::uint8_t, 8>;

// Every address is accepted; only its low 8 bits go on the wire (256 addresses device 0).
ReadRequest BuildReadRequest(std::int32_t address);

}  // namespace vr52
