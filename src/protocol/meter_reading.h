#pragma once

#include <cstdint>

namespace vr52 {

// The values of one reply, in decoding and display order. No units, no scaling.
struct MeterReading {
    std::uint16_t timeMajor = 0;
    std::uint8_t timeMinor = 0;
    std::int32_t volume = 0;
    float flowRate = 0;
    float temperature = 0;
    float pressure = 0;
    float frequency = 0;
};

}  // namespace vr52
