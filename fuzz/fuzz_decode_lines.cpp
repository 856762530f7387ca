// Any bytes as the input of `vr52 decode`, fed in pieces of fuzzer-chosen sizes: the output must
// not depend on where the pieces were cut, every JSON line must be well-formed UTF-8 JSON that
// says what an independent reading of the line says, the plain output must hold the records and
// messages in the order of the lines, and hex text made from bytes must parse back to them.
//
// Input: byte 0 flags (1 JSON, 2 --address, 4 "," as separator, 8 add a line with a fitting
// CRC made from the text's first bytes), byte 1 the address, byte 2 the piece sizes, then text.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hex_input.h"
#include "ordered_output.h"
#include "protocol/crc16.h"
#include "protocol/errors.h"
#include "protocol/hex_text.h"
#include "protocol/read_reply.h"
#include "protocol/read_request.h"
#include "reading_output.h"
#include "reply_decoder.h"
#include "texts/field_texts.h"
#include "texts/texts.h"

namespace {

// Expected for a well-formed reply that is not accepted. The text carries no line number here;
// ExpectedPlain adds the number where the plain output has one.
constexpr char kRejected[] = "Упс. Не то что-то считалось";
constexpr char kInvalidOp[] = "Invalid floating point operation";

// Aborts on a broken rule, so the fuzzer keeps the input as a crash. No exception is thrown, so a
// Check inside a try block cannot be swallowed by its handler.
void Check(bool ok, const char* what, std::string_view detail = {}) {
    if (ok) return;
    // The precision bounds the print, because a string_view need not end in a zero byte.
    std::fprintf(stderr, "invariant broken: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

// ---- Reference: the whole-line parse as it was before lines were read in pieces. ----

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Zero is a valid digit, so callers test for a negative result and not for zero.
    return -1;
}

// A carriage return is a blank, so lines that end in CR LF parse like the others. A newline is not
// listed because the text has already been cut there.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string Describe(char c) {
    char text[16];
    // Without the unsigned cast a byte such as 0xD0 could be negative and would print
    // sign-extended instead of as "byte 0xD0".
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7F) {
        std::snprintf(text, sizeof text, "'%c'", c);
    } else {
        std::snprintf(text, sizeof text, "byte 0x%02X", byte);
    }
    return text;
}

// The reply, or nothing with `error` set.
bool ReferenceParse(std::string_view text, vr52::ReadReply& reply, std::string& error) {
    // `count` is the number of reply bytes stored, `i` the position in the text. Scanning goes
    // left to right and stops at the first error, so the order of the tests below decides which
    // message a line gets.
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        if (HexValue(text[i]) < 0) {
            error = "column " + std::to_string(i + 1) + ": " + Describe(text[i]) +
                    " is not a hexadecimal digit";
            return false;
        }
        // Columns count from 1. In "01 0" the lone digit stands at i = 3, so the message names
        // column 4. A lone "g" has already been refused above as no digit.
        if (i + 1 >= text.size() || IsBlank(text[i + 1])) {
            error = "column " + std::to_string(i + 1) + ": a byte needs two hexadecimal digits";
            return false;
        }
        // The second character is the one at fault, hence i + 2: "0g" is reported at column 2.
        if (HexValue(text[i + 1]) < 0) {
            error = "column " + std::to_string(i + 2) + ": " + Describe(text[i + 1]) +
                    " is not a hexadecimal digit";
            return false;
        }
        // Tested after the pair has been validated, so a bad character in the 26th byte is
        // reported as a bad character and not as a surplus byte. It also keeps the write below
        // inside the array.
        if (count == reply.size()) {
            error = "more than 25 bytes; a reply has exactly 25";
            return false;
        }
        reply[count++] = static_cast<std::uint8_t>(HexValue(text[i]) * 16 + HexValue(text[i + 1]));
        i += 2;
    }
    if (count != reply.size()) {
        error =
            std::to_string(count) + (count == 1 ? " byte" : " bytes") + "; a reply has exactly 25";
        return false;
    }
    return true;
}

// What one non-blank line must come to.
struct Expected {
    // Counted from 1 over the whole input, blank lines included.
    std::size_t lineNumber = 0;
    // The text gave exactly 25 bytes. This decides whether JSON has an "accepted" member and
    // whether the plain message still needs its line number.
    bool wellFormed = false;
    bool accepted = false;
    // A prefix of kReadingFields, since decoding stops at the first field that fails. CheckValues
    // relies on this when it compares a field's index with the size.
    std::vector<std::pair<vr52::ReadingField, std::string>> fields;
    vr52::MeterReading values;  // of the fields in `fields`
    // Empty when the line has no message. For a malformed line it already starts with "line N: ";
    // for a well-formed one it does not.
    std::string error;
};

// Works out a line's result in stages: parse, then CRC and address, then the fields one by one. A
// failure in the first two returns early, leaving `fields` empty; a failure in the last keeps the
// fields decoded before it.
Expected ExpectLine(std::string_view line, std::size_t lineNumber,
                    const std::optional<vr52::ReadRequest>& request, char separator) {
    Expected expected;
    expected.lineNumber = lineNumber;
    vr52::ReadReply reply{};
    if (!ReferenceParse(line, reply, expected.error)) {
        expected.error = "line " + std::to_string(lineNumber) + ": " + expected.error;
        return expected;
    }
    expected.wellFormed = true;
    // The CRC covers the first 23 bytes and follows them low byte first: 0x34 at 23 and 0x12 at 24
    // stand for 0x1234.
    const bool crcFits = vr52::Crc16(reply.data(), 23) == reply[23] + 256U * reply[24];
    // Without a request the CRC alone decides. With one, a match in either of the first two bytes
    // is enough, so a reply with another byte 0 but the same byte 1 still counts as accepted.
    expected.accepted =
        crcFits && (!request || reply[0] == (*request)[0] || reply[1] == (*request)[1]);
    if (!expected.accepted) {
        expected.error = kRejected;
        return expected;
    }
    // Stays empty when decoding the whole reply throws. The loop below uses it both ways: when
    // set, each field must decode to the same text; when a field throws, it must be empty.
    std::optional<vr52::MeterReading> reading;
    try {
        reading = vr52::DecodeReading(reply);
    } catch (const vr52::EInvalidOp&) {
    }
    for (const vr52::ReadingField field : vr52::kReadingFields) {
        try {
            std::string text = vr52::DecodeFieldText(reply, field, separator);
            vr52::DecodeField(reply, field, expected.values);
            if (reading) {
                Check(text == vr52::FieldText(*reading, field, separator), "field text", text);
            }
            // Reached after both the text and the number have decoded, so a field that throws is
            // not listed.
            expected.fields.emplace_back(field, std::move(text));
        } catch (const vr52::EInvalidOp& error) {
            Check(!reading, "a reading that decodes has a field that does not");
            expected.error = error.Message();
            Check(expected.error == kInvalidOp, "message", expected.error);
            // The first field that cannot be decoded ends the record; later fields are expected
            // neither as text nor as numbers.
            break;
        }
    }
    return expected;
}

// ---- A strict reader of the JSON objects that decode writes. ----

bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // `extra` is the number of continuation bytes the lead byte announces, and `code` gathers
        // the code point, six bits from each of them.
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            extra = 1;
            code = byte & 0x1FU;
        } else if ((byte & 0xF0) == 0xE0) {
            extra = 2;
            code = byte & 0x0FU;
        } else if ((byte & 0xF8) == 0xF0) {
            extra = 3;
            code = byte & 0x07U;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            // A sequence cut off by the end of the line is invalid.
            if (i + k >= text.size()) return false;
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3FU);
        }
        // The smallest code point for each number of continuation bytes, which refuses overlong
        // forms: C0 80 has one such byte and gives code 0, below 0x80. Surrogates and codes above
        // 0x10FFFF are refused as well.
        const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// A parsed value with its kind in the flags. true and false set none of the `is` flags; `flag`
// alone tells them apart.
struct JsonValue {
    bool isString = false;
    bool isNull = false;
    bool isNumber = false;
    bool isObject = false;
    bool flag = false;
    std::string text;  // a string's, or a number's as written
    // An object's members, their keys beside them (a pair would need the type complete).
    std::vector<std::string> keys;
    std::vector<JsonValue> items;
};

// A recursive descent parser that moves `at_` forward through the text. It skips no white space,
// so a blank between tokens is an error. After a failure `at_` may stand in the middle of a token,
// which is harmless because the callers give up at once. The text must outlive the reader, which
// holds just a view.
class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // One object of string keys with true, false, string, number, null or object values, and
    // nothing after it.
    bool Object(std::vector<std::pair<std::string, JsonValue>>& members) {
        return Members(members) && at_ == text_.size();
    }

  private:
    // Keeps members in the order written, and repeated keys too, so that the caller can check both
    // by position. A comma must be followed by another key: {"a":1,} fails in String.
    bool Members(std::vector<std::pair<std::string, JsonValue>>& members) {
        if (!Take('{')) return false;
        if (Take('}')) return true;
        do {
            std::string key;
            JsonValue value;
            if (!String(key) || !Take(':') || !Value(value)) return false;
            members.emplace_back(std::move(key), std::move(value));
        } while (Take(','));
        return Take('}');
    }
    bool Digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > start;
    }
    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, as JSON has it.
    bool Number(std::string& out) {
        const std::size_t start = at_;
        Take('-');
        // A leading zero stands alone. For "01" Number takes just "0", and the "1" left over makes
        // Members fail, as it finds neither a comma nor a closing brace.
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!Digits()) {
            return false;
        }
        if (Take('.') && !Digits()) return false;
        if (Take('e') || Take('E')) {
            if (!Take('+')) Take('-');
            if (!Digits()) return false;
        }
        out = std::string(text_.substr(start, at_ - start));
        return true;
    }
    // Moves on only when the character matches, so it serves both for required characters and for
    // trying optional ones.
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool Word(std::string_view word) {
        // `at_` does not pass the end of the text, so substr cannot throw; at the very end it
        // gives an empty view, which matches no word.
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    bool Value(JsonValue& value) {
        // The result says whether a value was read, not what it was: true assigns the flag and
        // returns it, while false also returns true but leaves the flag unset.
        if (Word("true")) return value.flag = true;
        if (Word("false")) return true;
        if (Word("null")) return value.isNull = true;
        if (at_ < text_.size() && text_[at_] == '{') {
            value.isObject = true;
            std::vector<std::pair<std::string, JsonValue>> members;
            if (!Members(members)) return false;
            for (auto& [key, item] : members) {
                value.keys.push_back(std::move(key));
                value.items.push_back(std::move(item));
            }
            return true;
        }
        // Whatever is not a quote must be a number, so an array fails in Number. At the end of the
        // text control falls through to String, which fails for want of a quote.
        if (at_ < text_.size() && text_[at_] != '"') {
            value.isNumber = true;
            return Number(value.text);
        }
        value.isString = true;
        return String(value.text);
    }
    // Appends the unescaped text to `out`, which the callers pass in empty.
    bool String(std::string& out) {
        if (!Take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            // JSON requires control characters to be escaped. The cast keeps UTF-8 bytes from 0x80
            // up from looking negative and being refused here.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            const char escape = text_[at_++];
            switch (escape) {
                case '"':
                case '\\':
                case '/':
                    out += escape;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    // Checked before the loop, which reads four characters without looking at the
                    // end.
                    if (at_ + 4 > text_.size()) return false;
                    unsigned code = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int digit = HexValue(text_[at_++]);
                        if (digit < 0) return false;
                        code = code * 16 + static_cast<unsigned>(digit);
                    }
                    // Only what decode escapes: control characters.
                    if (code >= 0x20) return false;
                    out += static_cast<char>(code);
                    break;
                }
                default:
                    return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// The table is indexed by the enumerator's value, so it must follow the order of ReadingField.
const char* JsonKey(vr52::ReadingField field) {
    static const char* const kKeys[] = {"time",        "volume",   "flowRate",
                                        "temperature", "pressure", "frequency"};
    return kKeys[static_cast<int>(field)];
}

// The "values" of a decoded reply: every number key in order, the decoded ones as numbers
// that read back as exactly the decoded value (a zero's sign too), an infinity or NaN as null
// with its text beside it, the rest null.
void CheckValues(const JsonValue& values, const Expected& expected, std::string_view line) {
    Check(values.isObject, "values is no object", line);
    const vr52::MeterReading& reading = expected.values;
    struct Number {
        const char* key;
        vr52::ReadingField field;
        double value;
    };
    // One row for each key in the order decode writes them. Time supplies two numbers, so six
    // fields give seven rows.
    const Number numbers[] = {
        {"timeMajor", vr52::ReadingField::Time, static_cast<double>(reading.timeMajor)},
        {"timeMinor", vr52::ReadingField::Time, static_cast<double>(reading.timeMinor)},
        {"volume", vr52::ReadingField::Volume, static_cast<double>(reading.volume)},
        {"flowRate", vr52::ReadingField::FlowRate, static_cast<double>(reading.flowRate)},
        {"temperature", vr52::ReadingField::Temperature, static_cast<double>(reading.temperature)},
        {"pressure", vr52::ReadingField::Pressure, static_cast<double>(reading.pressure)},
        {"frequency", vr52::ReadingField::Frequency, static_cast<double>(reading.frequency)},
    };
    std::size_t at = 0;
    const auto& keys = values.keys;
    const auto& items = values.items;
    for (const Number& number : numbers) {
        Check(keys.size() > at && keys[at] == number.key, "values key", line);
        const JsonValue& value = items[at++];
        // Works because the decoded fields are a prefix. With time and volume decoded the size is
        // 2, so flowRate, index 2, and all keys after it must be null.
        const bool decoded = static_cast<std::size_t>(number.field) < expected.fields.size();
        if (!decoded) {
            Check(value.isNull, "a value not decoded is not null", line);
            continue;
        }
        if (std::isfinite(number.value)) {
            Check(value.isNumber, "a decoded value is no number", line);
            const double back = std::strtod(value.text.c_str(), nullptr);
            // The signs are compared apart because -0.0 == 0.0 holds.
            Check(back == number.value && std::signbit(back) == std::signbit(number.value),
                  "a value does not read back as the decoded one", line);
            continue;
        }
        Check(value.isNull, "an infinity or NaN is not null", line);
        // NaN is tested first: it compares false with zero and would otherwise come out as "INF".
        const char* text = std::isnan(number.value) ? "NAN" : number.value < 0 ? "-INF" : "INF";
        Check(keys.size() > at && keys[at] == std::string(number.key) + "Text" &&
                  items[at].isString && items[at].text == text,
              "the text beside an infinity or NaN", line);
        // Steps over the extra member, such as "pressureText" after "pressure", so that the next
        // row meets its own key.
        ++at;
    }
    Check(keys.size() == at, "values beyond the expected ones", line);
}

// Walks the members by position: "accepted", the fields, "values", "error", each present only when
// the line calls for it. A malformed line has just "error". A line whose volume fails to decode
// has "accepted", its time, "values" and "error" together.
void CheckJsonLine(std::string_view line, const Expected& expected) {
    Check(ValidUtf8(line), "JSON line is not UTF-8", line);
    std::vector<std::pair<std::string, JsonValue>> members;
    Check(JsonReader(line).Object(members), "JSON line is not a well-formed object", line);
    std::size_t at = 0;
    if (expected.wellFormed) {
        Check(members.size() > at && members[at].first == "accepted" &&
                  !members[at].second.isString && members[at].second.flag == expected.accepted,
              "accepted", line);
        ++at;
    }
    for (const auto& [field, text] : expected.fields) {
        Check(members.size() > at && members[at].first == JsonKey(field) &&
                  members[at].second.isString && members[at].second.text == text,
              "field", line);
        ++at;
    }
    if (expected.accepted) {
        Check(members.size() > at && members[at].first == "values", "values", line);
        CheckValues(members[at].second, expected, line);
        ++at;
    }
    if (!expected.error.empty()) {
        Check(members.size() > at && members[at].first == "error" && members[at].second.isString &&
                  members[at].second.text == expected.error,
              "error", line);
        ++at;
    }
    // Every expected member has been passed, so a larger count means a surplus or repeated one.
    Check(members.size() == at, "members beyond the expected ones", line);
}

// Builds the plain output in line order, a line's record before its message, which is why records
// and messages must share one stream in RunDecoder.
std::string ExpectedPlain(const std::vector<Expected>& lines) {
    std::string text;
    std::size_t records = 0;
    for (const Expected& line : lines) {
        if (!line.fields.empty()) {
            // The empty line goes between records, not after them. Lines without fields add none
            // and are not counted.
            if (records++ > 0) text += '\n';
            for (const auto& [field, fieldText] : line.fields) {
                text += vr52::RowOf(field).caption;
                text += ": ";
                text += fieldText;
                text += '\n';
            }
        }
        if (line.error.empty()) continue;
        text += "vr52: decode: ";
        // ExpectLine has already put the number into a malformed line's message; adding it here
        // too would print it twice.
        if (line.wellFormed) text += "line " + std::to_string(line.lineNumber) + ": ";
        text += line.error + "\n";
    }
    return text;
}

// ---- Running the batch decoder on memory streams. ----

struct Captured {
    std::string out;
    std::string err;
    // Set for malformed lines; a reply refused for its CRC or address does not count, nor does a
    // field that fails to decode.
    bool badLines = false;
};

// An output file in memory. open_memstream brings `data_` and `size_` up to date on a flush or
// close, so Text flushes before it reads them. The buffer belongs to the caller and may be freed
// only once the stream is closed, hence the order in the destructor.
class MemoryStream {
  public:
    MemoryStream() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryStream() {
        if (file_ != nullptr) std::fclose(file_);
        std::free(data_);
    }
    std::FILE* File() const { return file_; }
    std::string Text() {
        std::fflush(file_);
        return std::string(data_, size_);
    }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    // Must stay the last member: members are initialised in declaration order, so `data_` and
    // `size_` are set before open_memstream receives their addresses.
    std::FILE* file_;
};

// Feeds `text` in pieces whose sizes follow from `seed` (0: all at once). Plain output goes to
// one stream, as with 2>&1, so that the order of records and messages is checked.
Captured RunDecoder(const vr52::DecodeSettings& settings, std::string_view text,
                    std::uint8_t seed) {
    // The streams are declared before the output and the decoder, so they are destroyed after
    // them.
    MemoryStream out;
    MemoryStream err;
    Check(out.File() != nullptr && err.File() != nullptr, "open_memstream");
    vr52::OrderedOutput output(out.File(), settings.json ? err.File() : out.File());
    vr52::BatchDecoder decoder(settings, output);
    std::uint32_t state = seed;
    while (!text.empty()) {
        std::size_t piece = text.size();
        if (seed != 0) {
            // A generator that depends on the seed alone, so a failing input fails again in the
            // same way. The unsigned arithmetic wraps.
            state = state * 1103515245U + 12345U;
            // Pieces have at least one byte, so the loop ends. Seed 5 gives sizes 1 to 6, seed 60
            // gives 1 to 61, and seed 61 gives single bytes.
            piece = std::min<std::size_t>(text.size(), 1 + (state >> 16) % (seed % 61 + 1));
        }
        decoder.Feed(text.substr(0, piece));
        text.remove_prefix(piece);
        // Flushes after some of the pieces, so the result must not depend on the moments of
        // flushing either. With seed 0 the state stays 0 and nothing is flushed before the end.
        if ((state & 0x100U) != 0) output.Flush();
    }
    // The last line may have no newline, so the decoder learns of its end only here; the flush has
    // to come after.
    decoder.Finish();
    output.Flush();
    Check(!output.Failed(), "a write to memory failed");
    return {out.Text(), err.Text(), decoder.BadLines()};
}

// Hex text of bytes, in the forms a user types, parses back to the bytes.
void CheckHexRoundTrip(const vr52::ReadReply& bytes) {
    const std::string spaced = vr52::HexText(bytes);
    std::string packed;
    for (const char c : spaced) {
        // Drops the spaces and lowers the letters: "0A FF" becomes "0aff".
        if (c != ' ') packed += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    for (const std::string& text : {spaced, packed, "\t" + spaced + " \r"}) {
        vr52::ReadReply parsed{};
        std::string error;
        Check(vr52::ParseHexReply(text, parsed, error), "hex text does not parse", error);
        Check(parsed == bytes, "hex text parses to other bytes", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The three control bytes must be there; the text after them may be empty.
    if (size < 3) return 0;
    const std::uint8_t flags = data[0];
    vr52::DecodeSettings settings;
    settings.json = (flags & 1U) != 0;
    if ((flags & 2U) != 0) settings.request = vr52::BuildReadRequest(data[1]);
    settings.decimalSeparator = (flags & 4U) != 0 ? ',' : '.';
    const std::uint8_t seed = data[2];
    std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

    vr52::ReadReply bytes{};
    // Takes up to 25 raw bytes of the text; with a shorter text the rest stay zero.
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size()));
    CheckHexRoundTrip(bytes);
    if ((flags & 8U) != 0) {
        // A reply that is accepted more often than chance allows: the CRC fits.
        bytes[0] = settings.request ? (*settings.request)[0] : bytes[0];
        // Computed after byte 0 has been set, because the CRC covers that byte.
        const std::uint16_t crc = vr52::Crc16(bytes.data(), 23);
        bytes[23] = static_cast<std::uint8_t>(crc & 0xFFU);
        bytes[24] = static_cast<std::uint8_t>(crc >> 8);
        // The newline in front gives the reply a line of its own whatever the text ends with. None
        // follows it, so this is also a last line without a newline.
        text += "\n" + vr52::HexText(bytes);
    }

    // Lines as the reference sees them: cut at every newline, the last one without it.
    std::vector<Expected> expected;
    bool anyBad = false;
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        ++lineNumber;
        // May pass the end of the text, which ends the loop. After "0a\n" it equals the size, so a
        // final newline does not open another line.
        start = end + 1;
        bool blank = true;
        for (const char c : line) blank = blank && IsBlank(c);
        // Blank lines, empty ones included, must produce no output, but they have already been
        // counted, so later messages keep the numbers of the input.
        if (blank) continue;
        expected.push_back(
            ExpectLine(line, lineNumber, settings.request, settings.decimalSeparator));
        anyBad = anyBad || !expected.back().wellFormed;
    }

    // Fed in one piece, this run is the one compared with the reference. The other run needs only
    // to equal it.
    const Captured whole = RunDecoder(settings, text, 0);
    const Captured pieces = RunDecoder(settings, text, seed);
    Check(pieces.out == whole.out && pieces.err == whole.err, "output depends on the pieces");
    Check(whole.badLines == anyBad, "bad lines");

    if (!settings.json) {
        // In plain mode messages go to the same stream as records, so this one comparison covers
        // both and their order.
        Check(whole.out == ExpectedPlain(expected), "plain output", whole.out);
        Check(whole.err.empty(), "plain output on the wrong stream", whole.err);
        return 0;
    }
    Check(whole.err.empty(), "JSON mode wrote to standard error", whole.err);
    // Start of the next output line. Output lines are matched one to one with the non-blank input
    // lines.
    std::size_t at = 0;
    for (const Expected& line : expected) {
        const std::size_t end = whole.out.find('\n', at);
        Check(end != std::string::npos, "fewer JSON lines than input lines", whole.out);
        CheckJsonLine(std::string_view(whole.out).substr(at, end - at), line);
        at = end + 1;
    }
    // `at` stands just after the last matched newline, so anything left is surplus. With no
    // expected lines the output must be empty.
    Check(at == whole.out.size(), "more JSON lines than input lines", whole.out);
    return 0;
}
