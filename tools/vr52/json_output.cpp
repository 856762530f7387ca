#include "json_output.h"

namespace vr52 {
namespace {

// A number's own text travels as a binary value: no document of ours holds binary data.
bool HoldsNumberText(const Json& value) {
    if (value.is_binary()) return true;
    if (!value.is_structured()) return false;
    for (const Json& item : value) {
        if (HoldsNumberText(item)) return true;
    }
    return false;
}

std::string Dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Append(std::string& out, const Json& value) {
    if (!HoldsNumberText(value)) {
        out += Dump(value);
        return;
    }
    if (value.is_binary()) {
        const Json::binary_t& text = value.get_binary();
        out.append(text.begin(), text.end());
        return;
    }
    // Only a container that holds a number's text is put together here; everything in it,
    // keys included, is still written by the library.
    const bool isObject = value.is_object();
    out += isObject ? '{' : '[';
    bool first = true;
    for (auto item = value.begin(); item != value.end(); ++item) {
        if (!first) out += ',';
        first = false;
        if (isObject) {
            out += Dump(item.key());
            out += ':';
        }
        Append(out, item.value());
    }
    out += isObject ? '}' : ']';
}

}  // namespace

Json JsonNumberText(std::string_view text) {
    return Json::binary(Json::binary_t::container_type(text.begin(), text.end()));
}

void AppendMembers(Json& object, Json members) {
    for (auto& [key, value] : members.items()) object[key] = std::move(value);
}

std::string JsonLine(const Json& document) {
    std::string line;
    Append(line, document);
    line += '\n';
    return line;
}

}  // namespace vr52
