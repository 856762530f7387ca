#include "reading_output.h"

namespace vr52 {
namespace {

const char* JsonKey(ReadingField field) {
    switch (field) {
        case ReadingField::Time:
            return "time";
        case ReadingField::Volume:
            return "volume";
        case ReadingField::FlowRate:
            return "flowRate";
        case ReadingField::Temperature:
            return "temperature";
        case ReadingField::Pressure:
            return "pressure";
        case ReadingField::Frequency:
            return "frequency";
    }
    return "";
}

// UTF-8 passes through; quotes, backslashes and control characters are escaped.
void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;  // start of the run not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += '\\';
            out += text[i];
        }
    }
    out.append(text, plain);
    out += '"';
}

}  // namespace

void AppendJson(std::string& out, const ReadingOutcome& outcome) {
    out += '{';
    bool first = true;
    auto separate = [&] {
        if (!first) out += ',';
        first = false;
    };
    if (outcome.hasAcceptance) {
        separate();
        out += outcome.accepted ? "\"accepted\":true" : "\"accepted\":false";
    }
    for (const auto& [field, text] : outcome.fields) {
        separate();
        out += '"';
        out += JsonKey(field);
        out += "\":";
        AppendJsonString(out, text);
    }
    if (!outcome.error.empty()) {
        separate();
        out += "\"error\":";
        AppendJsonString(out, outcome.error);
    }
    out += "}\n";
}

void AppendHuman(std::string& out, const ReadingOutcome& outcome) {
    for (const auto& [field, text] : outcome.fields) {
        out += FieldCaption(field);
        out += ": ";
        out += text;
        out += '\n';
    }
}

std::string HexText(const unsigned char* bytes, std::size_t count) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) text += ' ';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0xF];
    }
    return text;
}

}  // namespace vr52
