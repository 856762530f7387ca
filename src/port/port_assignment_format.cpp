#include "port/port_assignment_format.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

#include "texts/port_assignment_texts.h"

namespace vr52::assignment_format {
namespace {

constexpr std::string_view kGroup = "ports";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
    return text;
}

// The text of the file in UTF-8, as it was stored.
struct Decoded {
    Encoding encoding = Encoding::Utf8;
    std::string text;
    std::string fault;  // "" or why the bytes are no text
};

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

Decoded FromUtf16(std::string_view bytes, bool littleEndian) {
    Decoded decoded;
    decoded.encoding = littleEndian ? Encoding::Utf16Le : Encoding::Utf16Be;
    const char* name = littleEndian ? "UTF-16LE" : "UTF-16BE";
    if (bytes.size() % 2 != 0) {
        decoded.fault = NotUtf16Text(name, kOddLengthText);
        return decoded;
    }
    const auto unit = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(littleEndian ? first | second << 8 : first << 8 | second);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t code = unit(i);
        if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            decoded.fault = NotUtf16Text(name, kLoneSurrogateText);
            return decoded;
        }
        AppendUtf8(decoded.text, code);
    }
    return decoded;
}

// UTF-16 saved without its mark has a NUL in every other byte; a NUL here and there is a
// fault of its line instead.
bool LooksLikeUtf16(std::string_view bytes) {
    std::size_t nuls[2] = {0, 0};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0') ++nuls[i % 2];
    }
    const std::size_t pairs = bytes.size() / 2;
    return pairs > 0 && (nuls[0] * 2 > pairs || nuls[1] * 2 > pairs);
}

Decoded Decode(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Mark)) {
        Decoded decoded;
        decoded.encoding = Encoding::Utf8WithMark;
        decoded.text = bytes.substr(kUtf8Mark.size());
        return decoded;
    }
    if (bytes.starts_with("\xFF\xFE")) return FromUtf16(bytes.substr(2), true);
    if (bytes.starts_with("\xFE\xFF")) return FromUtf16(bytes.substr(2), false);
    Decoded decoded;
    if (LooksLikeUtf16(bytes)) {
        decoded.fault = kUtf16WithoutMarkText;
        return decoded;
    }
    decoded.text = bytes;
    return decoded;
}

std::string Encoded(const std::string& text, Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8:
            return text;
        case Encoding::Utf8WithMark:
            return std::string(kUtf8Mark) + text;
        case Encoding::Utf16Le:
        case Encoding::Utf16Be:
            break;
    }
    const bool little = encoding == Encoding::Utf16Le;
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    const auto put = [&](std::uint32_t unit) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += little ? low : high;
        out += little ? high : low;
    };
    // The text came from UTF-16 or from the command line: a byte that starts no UTF-8
    // sequence is kept as the code point of its value, which reads back as another text and
    // is then refused by the check after writing.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : 4;
        if (lead >= 0x80 && (lead < 0xC0 || i + length > text.size())) length = 1;
        std::uint32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length; ++k) {
            code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += length;
        if (code >= 0x10000) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            put(code);
        }
    }
    return out;
}

struct Lines {
    std::vector<std::string> lines;  // without their ends
    std::string firstEnd;            // "" when no line has an end
    bool lastEnded = false;          // the text ends with a line end
};

// Split at CRLF, LF and CR alike.
Lines SplitLines(const std::string& text) {
    Lines split;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            split.lines.push_back(text.substr(start));
            return split;
        }
        split.lines.push_back(text.substr(start, end - start));
        const std::size_t endLength = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        if (split.firstEnd.empty()) split.firstEnd = text.substr(end, endLength);
        start = end + endLength;
    }
    split.lastEnded = !text.empty();
    return split;
}

// 1 to 4 for COM1 to COM4 in any case; 0 for any other key.
int PortOfKey(std::string_view key) {
    if (key.size() != 4 || !SameLetters(key.substr(0, 3), "COM")) return 0;
    return key[3] >= '1' && key[3] <= '0' + kPorts ? key[3] - '0' : 0;
}

// The port that a line that is no entry was meant for ("COM2 /dev/ttyACM0", "com2: ..."); 0
// when it names none.
int PortMeant(std::string_view line) {
    if (line.size() < 4 || !SameLetters(line.substr(0, 3), "COM")) return 0;
    const int number = PortOfKey(line.substr(0, 4));
    if (number == 0) return 0;
    return line.size() == 4 || !std::isdigit(static_cast<unsigned char>(line[4])) ? number : 0;
}

// The key of an entry line: before the first '='; nullopt for a line without one.
std::optional<std::string_view> KeyOf(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return Trimmed(line.substr(0, equals));
}

// A group line's name: "[ports]", "[ ports ] ; mine"; nullopt for a line that is none.
std::optional<std::string_view> GroupOf(std::string_view line) {
    if (line.empty() || line.front() != '[') return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view rest = Trimmed(line.substr(close + 1));
    if (!rest.empty() && rest.front() != ';' && rest.front() != '#') return std::nullopt;
    return Trimmed(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
    return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// A value's items apart at each ',' outside quotes, blanks around them dropped; a ';' outside
// quotes starts a comment. Inside quotes only the writer's escapes.
struct Value {
    std::vector<std::string> items;
    bool unclosed = false;
};

Value ValueOf(std::string_view raw) {
    Value value;
    value.items.emplace_back();
    bool quoted = false;
    // How much of the item to keep: unquoted blanks at its end go.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        std::string& item = value.items.back();
        const char c = raw[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < raw.size() &&
                       std::string_view("\\\"nrt").find(raw[i + 1]) != std::string_view::npos) {
                const char next = raw[++i];
                item += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
            } else {
                item += c;
            }
            kept = item.size();
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == ';') {
            break;
        } else if (c == ',') {
            item.resize(kept);
            value.items.emplace_back();
            kept = 0;
        } else if (Blank(c) && item.size() == kept && kept == 0) {
            // Before the item.
        } else {
            item += c;
            if (!Blank(c)) kept = item.size();
        }
    }
    value.items.back().resize(kept);
    value.unclosed = quoted;
    return value;
}

// Writes `value` so that ValueOf reads it back as one item: as it is when it can be, else in
// double quotes with the escapes. A backslash alone needs no quotes.
std::string WrittenValue(const std::string& value) {
    const bool plain = !value.empty() &&
                       std::none_of(value.begin(), value.end(),
                                    [](char c) {
                                        return c == '"' || c == ';' || c == ',' || c == '\r' ||
                                               c == '\n' || c == '\t';
                                    }) &&
                       !Blank(value.front()) && !Blank(value.back());
    if (plain) return value;
    std::string written = "\"";
    for (const char c : value) {
        switch (c) {
            case '"':
            case '\\':
                written += '\\';
                written += c;
                break;
            case '\n':
                written += "\\n";
                break;
            case '\r':
                written += "\\r";
                break;
            case '\t':
                written += "\\t";
                break;
            default:
                written += c;
        }
    }
    return written + '"';
}

// Where the reading stands in the file.
enum class Place { BeforeAnyGroup, Ports, OtherGroup };

class Reader {
  public:
    ParsedFile Read(std::string_view bytes) {
        const Decoded decoded = Decode(bytes);
        if (!decoded.fault.empty()) {
            const std::string fault = CannotBeReadText(decoded.fault);
            parsed_.faults.push_back(fault);
            for (PortEntry& port : parsed_.ports) Spoil(port, FileProblemText(fault));
            return std::move(parsed_);
        }
        const Lines split = SplitLines(decoded.text);
        for (std::size_t i = 0; i < split.lines.size(); ++i) {
            ReadLine(static_cast<int>(i) + 1, split.lines[i]);
        }
        // A fault that no port can be told apart from spoils each port that has none of its own.
        if (untied_) {
            for (PortEntry& port : parsed_.ports) {
                if (port.state != PortEntry::State::Unusable) {
                    Spoil(port, FileFaultForPortText(*untied_));
                }
            }
        }
        return std::move(parsed_);
    }

  private:
    static void Spoil(PortEntry& port, std::string problem) {
        port = {PortEntry::State::Unusable, {}, false, std::move(problem)};
    }

    // `number` 0: the fault may be meant for any port; -1: for none (another group's line).
    void Fault(int line, int number, const std::string& what) {
        const std::string fault = LineFaultText(line, what);
        parsed_.faults.push_back(fault);
        if (number < 0) return;
        if (number == 0) {
            if (!untied_) untied_ = fault;
            return;
        }
        PortEntry& port = parsed_.ports[static_cast<std::size_t>(number - 1)];
        if (port.state != PortEntry::State::Unusable) Spoil(port, fault);
    }

    void ReadLine(int line, const std::string& content) {
        const std::string_view text = Trimmed(content);
        if (text.empty() || IsComment(text)) return;
        const std::optional<std::string_view> key = KeyOf(text);
        const int meant = key && PortOfKey(*key) != 0 ? PortOfKey(*key) : PortMeant(text);
        // Another group's lines are not ours; ours and those before any group may be meant
        // for a port.
        const bool ours = place_ != Place::OtherGroup;
        if (text.find('\0') != std::string_view::npos) {
            Fault(line, ours ? meant : -1, kNulByteText);
            return;
        }
        if (const std::optional<std::string_view> group = GroupOf(text)) {
            place_ = SameLetters(*group, kGroup) ? Place::Ports : Place::OtherGroup;
            return;
        }
        if (!key || text.front() == '[') {
            Fault(line, ours ? meant : -1, NotAnEntryText(std::string(text), meant));
            // A broken group line may have been meant as [ports]: what follows is read as its.
            if (text.front() == '[') place_ = Place::Ports;
            return;
        }
        if (place_ == Place::OtherGroup) return;
        if (place_ == Place::BeforeAnyGroup) {
            // Keys of no port before any group are no one's; a port's was meant for it.
            if (meant != 0) Fault(line, meant, BeforeTheGroupText(std::string(text)));
            return;
        }
        const int number = PortOfKey(*key);
        if (number == 0) {
            Fault(line, 0, UnknownKeyText(std::string(*key)));
            return;
        }
        Entry(line, number, text.substr(text.find('=') + 1));
    }

    void Entry(int line, int number, std::string_view raw) {
        const Value value = ValueOf(Trimmed(raw));
        if (value.unclosed) {
            Fault(line, number, kUnclosedQuoteText);
            return;
        }
        PortEntry entry;
        entry.device = value.items.front();
        for (std::size_t i = 1; i < value.items.size(); ++i) {
            const std::string& word = value.items[i];
            if (word.empty()) continue;  // Qt's list of one item ends with a comma
            if (SameLetters(word, kEchoWord)) {
                entry.echo = true;
            } else if (SameLetters(word, kRs485Word)) {
                entry.rs485 = true;
            } else {
                Fault(line, number, UnknownWordText(word));
                return;
            }
        }
        // As with VR52_COM<n>: empty is not set.
        entry.state = entry.device.empty() ? PortEntry::State::Unnamed : PortEntry::State::Named;
        const std::size_t index = static_cast<std::size_t>(number - 1);
        if (firstLine_[index] != 0) {
            // Windows takes a key's first line, Qt its last: two that differ are refused.
            if (seen_[index] != entry) Fault(line, number, SetAgainText(number, firstLine_[index]));
            return;
        }
        firstLine_[index] = line;
        seen_[index] = entry;
        if (parsed_.ports[index].state != PortEntry::State::Unusable) parsed_.ports[index] = entry;
    }

    ParsedFile parsed_;
    Place place_ = Place::BeforeAnyGroup;
    std::optional<std::string> untied_;
    std::array<int, kPorts> firstLine_{};
    std::array<PortEntry, kPorts> seen_{};
};

}  // namespace

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

ParsedFile ParseAssignmentFile(std::string_view bytes) {
    return Reader().Read(bytes);
}

std::optional<std::string> WithAssignment(std::string_view bytes, int number,
                                          const std::string& device, bool echo, bool rs485,
                                          std::string_view newLineEnd) {
    const Decoded decoded = Decode(bytes);
    if (!decoded.fault.empty()) return std::nullopt;
    const Lines split = SplitLines(decoded.text);
    const std::string key = "COM" + std::to_string(number);
    std::string entry;
    if (!device.empty()) {
        entry = key + '=' + WrittenValue(device);
        if (echo) {
            entry += ',';
            entry += kEchoWord;
        }
        if (rs485) {
            entry += ',';
            entry += kRs485Word;
        }
    }

    struct Line {
        std::string content;
        bool ports = false;  // in a [ports] group
        bool isKey = false;  // `key`=... there
    };
    std::vector<Line> lines;
    bool inPorts = false;
    for (const std::string& content : split.lines) {
        const std::string_view text = Trimmed(content);
        bool isKey = false;
        if (const std::optional<std::string_view> group = GroupOf(text)) {
            inPorts = SameLetters(*group, kGroup);
        } else if (inPorts && !text.empty() && !IsComment(text)) {
            const std::optional<std::string_view> lineKey = KeyOf(text);
            isKey = lineKey && PortOfKey(*lineKey) == number;
        }
        lines.push_back({content, inPorts, isKey});
    }

    // One line of the port's is left, in the place of its first: the value it gets.
    std::vector<std::string> kept;
    bool placed = false;
    for (const Line& line : lines) {
        if (!line.isKey) {
            kept.push_back(line.content);
        } else if (!placed) {
            placed = true;
            if (!entry.empty()) kept.push_back(entry);
        }
    }
    bool appendedAtEnd = false;
    if (!placed && !entry.empty()) {
        // After the last line of the last [ports] group that is not blank; a new group at the
        // end when there is none.
        std::optional<std::size_t> after;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].ports && !Trimmed(lines[i].content).empty()) after = i;
        }
        if (after) {
            appendedAtEnd = *after + 1 == kept.size();
            kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(*after + 1), entry);
        } else {
            appendedAtEnd = true;
            if (!kept.empty() && !Trimmed(kept.back()).empty()) kept.emplace_back();
            kept.emplace_back("[ports]");
            kept.push_back(entry);
        }
    }
    const std::string lineEnd = split.firstEnd.empty() ? std::string(newLineEnd) : split.firstEnd;
    std::string edited;
    for (const std::string& line : kept) edited += line + lineEnd;
    // A file without an end to its last line keeps it that way when that line stays last.
    if (!split.lines.empty() && !split.lastEnded && !lines.back().isKey && !appendedAtEnd) {
        edited.resize(edited.size() - lineEnd.size());
    }
    return Encoded(edited, decoded.encoding);
}

}  // namespace vr52::assignment_format
