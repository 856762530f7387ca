#pragma once

#include <array>
#include <string>

#include "protocol/meter_reading.h"
#include "protocol/read_reply.h"

namespace vr52 {

// The six display texts of one reading, one per value field of the window.
struct ReadingTexts {
    std::string timeText;
    std::string volumeText;
    std::string flowRateText;
    std::string temperatureText;
    std::string pressureText;
    std::string frequencyText;
};

// The fields in decoding and display order.
enum class ReadingField { Time, Volume, FlowRate, Temperature, Pressure, Frequency };
inline constexpr std::array<ReadingField, 6> kReadingFields = {
    ReadingField::Time,        ReadingField::Volume,   ReadingField::FlowRate,
    ReadingField::Temperature, ReadingField::Pressure, ReadingField::Frequency};

// The caption the window shows above the field ("Время наработки", "Объем", ...).
const char* FieldCaption(ReadingField field);

// "4660:59": neither part padded.
std::string TimeText(std::uint16_t timeMajor, std::uint8_t timeMinor);

// Text of one field of a reading.
std::string FieldText(const MeterReading& reading, ReadingField field, char decimalSeparator);

// Decodes just that field of an accepted reply and returns its text; throws EInvalidOp like
// the field's decoder. Lets a caller show each field before the next one is decoded.
std::string DecodeFieldText(const ReadReply& reply, ReadingField field, char decimalSeparator);

ReadingTexts FormatReading(const MeterReading& reading, char decimalSeparator);

}  // namespace vr52
