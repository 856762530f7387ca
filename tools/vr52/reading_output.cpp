#include "reading_output.h"

#include "reading_numbers.h"
#include "texts/texts.h"

namespace vr52 {

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    // The second byte's range depends on the first: this excludes overlong forms, surrogates
    // (ED A0..BF) and code points above U+10FFFF (F4 90.., F5..).
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

Json ReportJson(const ReadingReport& report, ReportParts parts) {
    Json object = Json::object();
    if (report.hasAcceptance) object["accepted"] = report.accepted;
    if (parts.texts) {
        for (const auto& [field, text] : report.fields) object[RowOf(field).jsonKey] = text;
    }
    if (parts.values && report.accepted) object["values"] = ValuesJson(report);
    if (!report.error.empty()) object["error"] = report.error;
    return object;
}

void AppendJson(std::string& out, const ReadingReport& report) {
    out += JsonLine(ReportJson(report));
}

void AppendHuman(std::string& out, const ReadingReport& report, std::string_view indent) {
    for (const auto& [field, text] : report.fields) {
        out += indent;
        out += RowOf(field).caption;
        out += ": ";
        out += text;
        out += '\n';
    }
}

}  // namespace vr52
