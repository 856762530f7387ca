#include "texts/field_texts.h"

#include "protocol/float_text.h"
#include "protocol/integer_text.h"
#include "texts/texts.h"

namespace vr52 {
namespace {

// Precision 7 and digits 3 for every value.
constexpr int kPrecision = 7;
constexpr int kDigits = 3;

}  // namespace

std::string TimeText(std::uint16_t timeMajor, std::uint8_t timeMinor) {
    std::string text = IntegerText(timeMajor);
    text += ':';
    text += IntegerText(timeMinor);
    return text;
}

std::string FieldText(const MeterReading& reading, ReadingField field, char decimalSeparator) {
    const FieldRow& row = RowOf(field);
    switch (row.form) {
        case TextForm::Time:
            return TimeText(reading.timeMajor, reading.timeMinor);
        case TextForm::Integer:
            return IntegerText(reading.volume);
        case TextForm::Fixed:
            return FloatText(reading.*row.number, TFloatFormat::ffFixed, kPrecision, kDigits,
                             decimalSeparator);
        case TextForm::General:
            return FloatText(reading.*row.number, TFloatFormat::ffGeneral, kPrecision, kDigits,
                             decimalSeparator);
    }
    return {};
}

std::string DecodeFieldText(const ReadReply& reply, ReadingField field, char decimalSeparator) {
    MeterReading reading;
    DecodeField(reply, field, reading);
    return FieldText(reading, field, decimalSeparator);
}

ReadingTexts FormatReading(const MeterReading& reading, char decimalSeparator) {
    ReadingTexts texts;
    for (const ReadingField field : kReadingFields) {
        texts[static_cast<std::size_t>(field)] = FieldText(reading, field, decimalSeparator);
    }
    return texts;
}

}  // namespace vr52
