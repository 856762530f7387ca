#include "reading_output.h"

#include "texts/texts.h"

namespace vr52 {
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

void AppendJson(std::string& out, const ReadingReport& report) {
    out += '{';
    bool first = true;
    auto separate = [&] {
        if (!first) out += ',';
        first = false;
    };
    if (report.hasAcceptance) {
        separate();
        out += report.accepted ? "\"accepted\":true" : "\"accepted\":false";
    }
    for (const auto& [field, text] : report.fields) {
        separate();
        out += '"';
        out += RowOf(field).jsonKey;
        out += "\":";
        AppendJsonString(out, text);
    }
    if (!report.error.empty()) {
        separate();
        out += "\"error\":";
        AppendJsonString(out, report.error);
    }
    out += "}\n";
}

void AppendHuman(std::string& out, const ReadingReport& report) {
    for (const auto& [field, text] : report.fields) {
        out += RowOf(field).caption;
        out += ": ";
        out += text;
        out += '\n';
    }
}

}  // namespace vr52
