#pragma once

#include <array>
#include <cstdint>

#include "float24_encoder.h"
#include "protocol/read_request.h"

namespace vr52 {

// The holding registers that a VR-52 answers with (kFirstRegister, kRegisterCount).
using Registers = std::array<std::uint16_t, kRegisterCount>;

enum class FloatField { Flow, Temperature, Pressure, Frequency };

// Writers of one reading field each, into the device's record (protocol/reading_record.h).
void SetTime(Registers& registers, std::uint16_t timeMajor, std::uint8_t timeMinor);
void SetVolume(Registers& registers, std::int32_t volume);
void SetFloatField(Registers& registers, FloatField field, Float24Bytes value);

// A Float24 with the exponent all ones, the quiet bit clear and a mantissa bit set.
inline constexpr Float24Bytes kSignallingNan{0x01, 0x00, 0xFF};

}  // namespace vr52
