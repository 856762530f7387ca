/*
 * Turns readings into display texts, choosing for each field an integer, fixed or general form.
 * There are two ways in: FieldText formats a value already decoded, while DecodeFieldText takes it
 * straight from the reply, so a bad float stops only its own field. Both have to pick the same
 * form for a field, or the same reply would show differently depending on the path.
 */
#include "protocol/reading_texts.h"

#include "protocol/float_text.h"
#include "protocol/integer_text.h"

namespace vr52 {
namespace {

// Precision 7 and digits 3 for every value; temperature alone uses the general form.
constexpr int kPrecision = 7;
// Decimals of the fixed form; the general form takes the argument but its text does not depend on
// it.
constexpr int kDigits = 3;

// 12.5 gives "12.500". Precision still limits the digits: 12345.678 rounds to 12345.68 and shows
// as "12345.680", and 2E7 needs more than 7 integer digits, so it shows as "2E7".
std::string FixedText(float value, char separator) {
    return FloatText(value, TFloatFormat::ffFixed, kPrecision, kDigits, separator);
}

// Drops trailing zeros: 20.5 gives "20.5" and 20 gives "20", with no separator.
std::string GeneralText(float value, char separator) {
    return FloatText(value, TFloatFormat::ffGeneral, kPrecision, kDigits, separator);
}

}  // namespace

const char* FieldCaption(ReadingField field) {
    switch (field) {
        case ReadingField::Time:
            return "Время наработки";
        case ReadingField::Volume:
            return "Объем";
        case ReadingField::FlowRate:
            return "Расход";
        case ReadingField::Temperature:
            return "Температура";
        case ReadingField::Pressure:
            return "Давление";
        case ReadingField::Frequency:
            return "Частота";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

std::string TimeText(std::uint16_t timeMajor, std::uint8_t timeMinor) {
    // The minor part widens to std::int32_t, so 59 prints as a number and not as a character.
    return IntegerText(timeMajor) + ":" + IntegerText(timeMinor);
}

// The separator matters to the four float fields only.
std::string FieldText(const MeterReading& reading, ReadingField field, char decimalSeparator) {
    switch (field) {
        case ReadingField::Time:
            return TimeText(reading.timeMajor, reading.timeMinor);
        case ReadingField::Volume:
            return IntegerText(reading.volume);
        case ReadingField::FlowRate:
            return FixedText(reading.flowRate, decimalSeparator);
        case ReadingField::Temperature:
            return GeneralText(reading.temperature, decimalSeparator);
        case ReadingField::Pressure:
            return FixedText(reading.pressure, decimalSeparator);
        case ReadingField::Frequency:
            return FixedText(reading.frequency, decimalSeparator);
    }
    return {};
}

// Only the float cases can throw EInvalidOp; time and volume accept every bit pattern.
std::string DecodeFieldText(const ReadReply& reply, ReadingField field, char decimalSeparator) {
    switch (field) {
        case ReadingField::Time:
            return TimeText(DecodeTimeMajor(reply), DecodeTimeMinor(reply));
        case ReadingField::Volume:
            return IntegerText(DecodeVolume(reply));
        case ReadingField::FlowRate:
            return FixedText(DecodeFlowRate(reply), decimalSeparator);
        case ReadingField::Temperature:
            return GeneralText(DecodeTemperature(reply), decimalSeparator);
        case ReadingField::Pressure:
            return FixedText(DecodePressure(reply), decimalSeparator);
        case ReadingField::Frequency:
            return FixedText(DecodeFrequency(reply), decimalSeparator);
    }
    return {};
}

ReadingTexts FormatReading(const MeterReading& reading, char decimalSeparator) {
    // The order must match the members of ReadingTexts: all are strings, so a swapped pair would
    // still compile.
    return {FieldText(reading, ReadingField::Time, decimalSeparator),
            FieldText(reading, ReadingField::Volume, decimalSeparator),
            FieldText(reading, ReadingField::FlowRate, decimalSeparator),
            FieldText(reading, ReadingField::Temperature, decimalSeparator),
            FieldText(reading, ReadingField::Pressure, decimalSeparator),
            FieldText(reading, ReadingField::Frequency, decimalSeparator)};
}

}  // namespace vr52
