#pragma once

#include <array>
#include <cstdint>

namespace vr52 {

// What the meter is asked for: its ten holding registers from 0x0104, by function 3.
inline constexpr std::uint8_t kReadFunction = 0x03;
inline constexpr std::uint16_t kFirstRegister = 0x0104;
inline constexpr std::uint16_t kRegisterCount = 10;

// Address, function, first register and count high byte first, CRC low byte first.
using ReadRequest = std::array<std::uint8_t, 8>;

// Every address is accepted; only its low 8 bits go on the wire (256 addresses device 0).
ReadRequest BuildReadRequest(std::int32_t address);

}  // namespace vr52
