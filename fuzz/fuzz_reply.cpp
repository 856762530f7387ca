// Any 25 bytes as a reply (a further 1 to 4 bytes choose the request's address): acceptance,
// decode field by field and the six texts with both separators must keep their invariants.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocol/crc16.h"
#include "protocol/errors.h"
#include "protocol/read_reply.h"
#include "protocol/read_request.h"
#include "texts/field_texts.h"

namespace {

void Check(bool ok, const char* what, const std::string& detail = {}) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s %s\n", what, detail.c_str());
    std::abort();
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool AllDigits(const std::string& text) {
    for (const char c : text) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

// A Float24 at these reply offsets (its bytes 0, 1, 2) is a signalling NaN.
bool Signalling(const vr52::ReadReply& reply, int at0, int at1, int at2) {
    const std::uint8_t byte0 = reply[at0];
    const std::uint8_t byte1 = reply[at1];
    return reply[at2] == 0xFF && (byte1 & 0x40U) == 0 && ((byte1 & 0x3FU) | byte0) != 0;
}

// The text of a single, fixed (7 digits, 3 decimals) or general (7 digits), with ".".
void CheckFloatText(const std::string& text, float x, bool fixed) {
    if (std::isnan(x)) return Check(text == "NAN", "NaN text", text);
    if (std::isinf(x)) return Check(text == (x < 0 ? "-INF" : "INF"), "infinity text", text);

    const bool negative = !text.empty() && text[0] == '-';
    const std::size_t ePos = text.find('E');
    const std::string mantissa =
        text.substr(negative ? 1 : 0,
                    ePos == std::string::npos ? std::string::npos : ePos - (negative ? 1 : 0));
    const std::size_t point = mantissa.find('.');
    const std::string integerPart = mantissa.substr(0, point);
    const std::string fractionPart =
        point == std::string::npos ? std::string() : mantissa.substr(point + 1);
    Check(!integerPart.empty() && AllDigits(integerPart), "integer part", text);
    Check(integerPart == "0" || integerPart[0] != '0', "leading zero", text);
    Check(AllDigits(fractionPart), "fraction part", text);
    Check(point == std::string::npos || !fractionPart.empty(), "separator without digits", text);

    std::string significant = integerPart + fractionPart;
    significant.erase(0, significant.find_first_not_of('0'));
    if (!significant.empty()) significant.erase(significant.find_last_not_of('0') + 1);
    Check(significant.size() <= 7, "more than 7 significant digits", text);
    Check(!negative || !significant.empty(), "minus sign on zero", text);
    Check(!negative || x < 0, "minus sign on a positive value", text);

    const double shown = std::strtod(text.c_str(), nullptr);
    const double magnitude = std::fabs(shown);
    if (ePos != std::string::npos) {
        const std::string exponent = text.substr(ePos + 1);
        const std::string digits = exponent.substr(!exponent.empty() && exponent[0] == '-');
        Check(!digits.empty() && AllDigits(digits) && digits[0] != '0', "exponent", text);
        Check(integerPart.size() == 1 && integerPart != "0", "scientific mantissa", text);
        Check(fractionPart.empty() || fractionPart.back() != '0', "trailing zero", text);
        Check(magnitude >= 1e7 || (!fixed && magnitude < 1e-4), "scientific in plain range", text);
    } else if (fixed) {
        Check(fractionPart.size() == 3, "fixed text without three decimals", text);
        Check(magnitude < 1e7, "fixed text of 10^7 or more", text);
    } else {
        Check(fractionPart.empty() || fractionPart.back() != '0', "trailing zero", text);
        Check(shown == 0 ? x == 0 : magnitude >= 1e-4 && magnitude < 1e7, "plain range", text);
    }

    // At most half a unit of the last place shown: 3 decimals or 7 significant digits.
    const double value = x;
    const double halfUnit = fixed && ePos == std::string::npos
                                ? std::fmax(0.0005, 5e-7 * std::fabs(value))
                                : 5e-7 * std::fabs(value);
    Check(std::fabs(shown - value) <= halfUnit * (1 + 1e-9), "rounding error", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 25) return 0;
    vr52::ReadReply reply;
    std::memcpy(reply.data(), data, reply.size());
    std::uint32_t addressBits = 1;
    if (size > 25) {
        addressBits = 0;
        std::memcpy(&addressBits, data + 25, std::min<std::size_t>(size - 25, 4));
    }
    const auto address = static_cast<std::int32_t>(addressBits);
    const vr52::ReadRequest request = vr52::BuildReadRequest(address);

    const bool crcFits = vr52::Crc16(reply.data(), 23) == reply[23] + 256U * reply[24];
    const bool answers = reply[0] == (addressBits & 0xFFU) || reply[1] == 3;
    Check(vr52::AcceptReply(request, reply) == (crcFits && answers), "acceptance");

    // Decode the fuzzer's data bytes whatever their CRC: fit one and the address.
    vr52::ReadReply fitted = reply;
    fitted[0] = request[0];
    const std::uint16_t crc = vr52::Crc16(fitted.data(), 23);
    fitted[23] = static_cast<std::uint8_t>(crc & 0xFFU);
    fitted[24] = static_cast<std::uint8_t>(crc >> 8);
    Check(vr52::AcceptReply(request, fitted), "a fitted reply is rejected");

    const bool signalling[] = {Signalling(fitted, 12, 11, 14), Signalling(fitted, 13, 16, 15),
                               Signalling(fitted, 18, 17, 20), Signalling(fitted, 19, 22, 21)};
    const bool anySignalling = signalling[0] || signalling[1] || signalling[2] || signalling[3];

    vr52::MeterReading reading;
    bool decoded = true;
    try {
        reading = vr52::DecodeReading(fitted);
    } catch (const vr52::EInvalidOp& error) {
        decoded = false;
        Check(error.Message() == "Invalid floating point operation", "message", error.Message());
    }
    Check(decoded == !anySignalling, "EInvalidOp exactly for a signalling NaN");

    for (std::size_t i = 0; i < vr52::kReadingFields.size(); ++i) {
        const vr52::ReadingField field = vr52::kReadingFields[i];
        const bool fails = i >= 2 && signalling[i - 2];
        try {
            const std::string text = vr52::DecodeFieldText(fitted, field, '.');
            Check(!fails, "a signalling NaN field gave a text", text);
            if (decoded) {
                Check(text == vr52::FieldText(reading, field, '.'), "field text differs", text);
            }
        } catch (const vr52::EInvalidOp& error) {
            Check(fails, "EInvalidOp on a field without a signalling NaN");
            Check(error.Message() == "Invalid floating point operation", "message",
                  error.Message());
        }
    }
    if (!decoded) return 0;

    const vr52::ReadingTexts texts = vr52::FormatReading(reading, '.');
    const vr52::ReadingTexts commaTexts = vr52::FormatReading(reading, ',');

    const auto text = [&](vr52::ReadingField field) -> const std::string& {
        return texts[static_cast<std::size_t>(field)];
    };
    Check(text(vr52::ReadingField::Time) ==
              std::to_string(fitted[6] * 256 + fitted[3]) + ":" + std::to_string(fitted[4]),
          "time text", text(vr52::ReadingField::Time));
    const std::uint32_t volumeBits = (std::uint32_t{fitted[9]} << 24) |
                                     (std::uint32_t{fitted[10]} << 16) |
                                     (std::uint32_t{fitted[7]} << 8) | fitted[8];
    Check(text(vr52::ReadingField::Volume) == std::to_string(static_cast<std::int32_t>(volumeBits)),
          "volume text", text(vr52::ReadingField::Volume));

    CheckFloatText(text(vr52::ReadingField::FlowRate), reading.flowRate, true);
    CheckFloatText(text(vr52::ReadingField::Temperature), reading.temperature, false);
    CheckFloatText(text(vr52::ReadingField::Pressure), reading.pressure, true);
    CheckFloatText(text(vr52::ReadingField::Frequency), reading.frequency, true);

    const vr52::ReadingTexts& dotTexts = texts;
    const vr52::ReadingTexts& commaTextList = commaTexts;
    for (std::size_t i = 0; i < dotTexts.size(); ++i) {
        std::string expected = dotTexts[i];
        for (char& c : expected) {
            if (c == '.') c = ',';
        }
        Check(commaTextList[i] == expected, "separator", commaTextList[i]);
        for (const char c : dotTexts[i]) {
            const bool allowed = IsDigit(c) || c == '-' || c == '.' || c == 'E' || c == 'I' ||
                                 c == 'N' || c == 'F' || c == 'A' || (i == 0 && c == ':');
            Check(allowed, "character not allowed", dotTexts[i]);
        }
    }
    return 0;
}
