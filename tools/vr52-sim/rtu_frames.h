#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vr52 {

// Every RTU frame ends in its CRC.
inline constexpr std::size_t kCrcSize = 2;

// Frame lengths of Modbus RTU by function code, the way libmodbus reads them, so that the
// relay and libmodbus agree on where a frame ends. Each returns nullopt while the bytes seen
// so far are too few to tell.

// A request (what a master sends).
std::optional<std::size_t> RequestFrameLength(std::span<const std::uint8_t> head);

// A reply (what a device sends), exception replies included.
std::optional<std::size_t> ReplyFrameLength(std::span<const std::uint8_t> head);

}  // namespace vr52
