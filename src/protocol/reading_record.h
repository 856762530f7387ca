#pragma once

#include <cstddef>

namespace vr52 {

// The ten registers of a reply carry one record of 20 bytes, the device's own: record byte 2k
// is the low byte of register k and 2k + 1 its high byte, and every number in the record is
// least significant byte first. A writer of registers and a reader of replies share this.
inline constexpr std::size_t kRecordSize = 20;

// Where each field starts in the record.
inline constexpr std::size_t kTimeMinorAt = 0;  // 1 byte
inline constexpr std::size_t kTimeMajorAt = 1;  // 2 bytes; record byte 3 is unused
inline constexpr std::size_t kVolumeAt = 4;     // 4 bytes, two's complement
inline constexpr std::size_t kFlowRateAt = 8;   // the Float24s: 3 bytes each, byte0 first
inline constexpr std::size_t kTemperatureAt = 11;
inline constexpr std::size_t kPressureAt = 14;
inline constexpr std::size_t kFrequencyAt = 17;

// Where record byte at stands in a reply frame: after address, function and byte count, each
// register high byte first.
constexpr std::size_t ReplyOffsetOf(std::size_t at) {
    return 3 + (at ^ 1U);
}

}  // namespace vr52
