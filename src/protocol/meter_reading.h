#pragma once

#include <array>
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

// The fields of a reading in decoding and display order; the time is one field of two parts.
enum class ReadingField { Time, Volume, FlowRate, Temperature, Pressure, Frequency };
inline constexpr std::array<ReadingField, 6> kReadingFields = {
    ReadingField::Time,        ReadingField::Volume,   ReadingField::FlowRate,
    ReadingField::Temperature, ReadingField::Pressure, ReadingField::Frequency};

}  // namespace vr52
