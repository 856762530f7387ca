#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/meter_reading.h"
#include "protocol/read_reply.h"

namespace vr52 {

// The six display texts of one reading, indexed by field.
using ReadingTexts = std::array<std::string, kReadingFields.size()>;

// "4660:59": neither part padded.
std::string TimeText(std::uint16_t timeMajor, std::uint8_t timeMinor);

// Text of one field of a reading in its text form, with the given decimal separator.
std::string FieldText(const MeterReading& reading, ReadingField field, char decimalSeparator);

// Decodes just that field of an accepted reply and returns its text; throws EInvalidOp like
// the field's decoder.
std::string DecodeFieldText(const ReadReply& reply, ReadingField field, char decimalSeparator);

ReadingTexts FormatReading(const MeterReading& reading, char decimalSeparator);

}  // namespace vr52
