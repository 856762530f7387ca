/*
 * Writes reading fields into the register array by their byte offsets in the device's record. Each
 * setter breaks its value into bytes, and SetRecordByte places every one of them, changing only
 * its half of a register.
 */
#include "register_values.h"

#include "protocol/reading_record.h"

namespace vr52 {

namespace {

// Two record bytes share one register, so every offset within the record falls inside the array.
static_assert(kRecordSize == 2 * kRegisterCount);

std::size_t FloatFieldAt(FloatField field) {
    switch (field) {
        case FloatField::Flow:
            return kFlowRateAt;
        case FloatField::Temperature:
            return kTemperatureAt;
        case FloatField::Pressure:
            return kPressureAt;
        case FloatField::Frequency:
            return kFrequencyAt;
    }
    return kFlowRateAt;
}

// Even offsets are the low byte of a register, odd ones the high byte: offset 5 is the high byte
// of registers[2].
void SetRecordByte(Registers& registers, std::size_t at, std::uint8_t value) {
    std::uint16_t& reg = registers[at / 2];
    if (at % 2 == 0) {
        reg = static_cast<std::uint16_t>((reg & 0xFF00U) | value);
    } else {
        reg = static_cast<std::uint16_t>((reg & 0x00FFU) | (unsigned{value} << 8));
    }
}

// Least significant byte first, as every multi-byte number of the record.
void SetRecordNumber(Registers& registers, std::size_t at, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        SetRecordByte(registers, at + i, static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

void SetTime(Registers& registers, std::uint16_t timeMajor, std::uint8_t timeMinor) {
    SetRecordByte(registers, kTimeMinorAt, timeMinor);
    SetRecordNumber(registers, kTimeMajorAt, timeMajor, 2);
}

// The cast keeps the two's complement bits: -2 becomes 0xFFFFFFFE and is stored as FE FF FF FF.
void SetVolume(Registers& registers, std::int32_t volume) {
    SetRecordNumber(registers, kVolumeAt, static_cast<std::uint32_t>(volume), 4);
}

void SetFloatField(Registers& registers, FloatField field, Float24Bytes value) {
    const std::size_t at = FloatFieldAt(field);
    SetRecordByte(registers, at, value.byte0);
    SetRecordByte(registers, at + 1, value.byte1);
    SetRecordByte(registers, at + 2, value.byte2);
}

}  // namespace vr52
