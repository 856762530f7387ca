#include "texts/port_error_texts.h"

#include "texts/texts.h"

namespace vr52 {

// Built by appending: GCC 12 warns falsely (-Wrestrict) on literal + std::string at -O3.

std::string AccessRefusedText(const std::string& device, const std::string& reason) {
    std::string text = "access to ";
    text += device;
    text += " refused: ";
    text += reason;
    text += "; this user may not open the port";
    return text;
}

std::string AccessRefusedJoinText(const std::string& device, const std::string& reason,
                                  const std::string& group) {
    std::string text = AccessRefusedText(device, reason);
    text += ": add the user to the ";
    text += group;
    text += " group (sudo usermod -aG ";
    text += group;
    text += " $USER) and log in again";
    return text;
}

std::string AccessRefusedLogInText(const std::string& device, const std::string& reason,
                                   const std::string& group) {
    std::string text = AccessRefusedText(device, reason);
    text += ": the user was added to the ";
    text += group;
    text += " group after this session began; log in again";
    return text;
}

std::string CannotOpenText(const std::string& device, const std::string& reason) {
    std::string text = "cannot open ";
    text += device;
    text += ": ";
    text += reason;
    return text;
}

std::string StaleLockText(const std::string& lockFile) {
    std::string text = "the lock file ";
    text += lockFile;
    text +=
        " was left by a program that has ended and this user may not remove it; to free "
        "the port, remove it (sudo rm ";
    text += lockFile;
    text += ") and read again";
    return text;
}

namespace {

// The valid UTF-8 character at the start of `text`: its length, 0 when there is none (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short), and its code.
struct Character {
    std::size_t length = 0;
    char32_t code = 0;
};

Character CharacterAt(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {1, lead};
    std::size_t length = 0;
    unsigned char low = 0x80;  // the second byte's range, narrowed where forms are not allowed
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return {};
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return {};
    char32_t code = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {};
        code = (code << 6) | (byte(i) & 0x3F);
    }
    return {length, code};
}

// Characters that steer a terminal or the layout instead of showing themselves.
bool IsSteering(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x200E ||
           code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string ForeignWordText(std::string_view word) {
    constexpr char kReplacement = '?';
    constexpr char kCut[] = "...";
    std::string text;
    while (!word.empty()) {
        const Character character = CharacterAt(word);
        const bool shown = character.length > 0 && !IsSteering(character.code);
        const std::size_t length = shown ? character.length : 1;
        if (text.size() + length > kForeignWordBytes) {
            text += kCut;
            break;
        }
        if (shown) {
            text += word.substr(0, length);
        } else {
            text += kReplacement;
        }
        word.remove_prefix(character.length > 0 ? character.length : 1);
    }
    return text;
}

std::string ProcessText(long pid, const std::string& program) {
    std::string text = "process ";
    text += std::to_string(pid);
    if (!program.empty()) {
        text += " (";
        text += ForeignWordText(program);
        text += ')';
    }
    return text;
}

std::string DeviceHeldByText(const std::string& device, long pid, const std::string& program) {
    std::string text = kPortBusyMessage;
    text += ": ";
    text += device;
    text += " is held by ";
    text += ProcessText(pid, program);
    return text;
}

std::string DeviceHeldUnseenText(const std::string& device) {
    std::string text = kPortBusyMessage;
    text += ": ";
    text += device;
    text += " is held by another program";
    return text;
}

std::string LockInTheWayText(const std::string& lockFile, const std::string& what,
                             bool notALockFile) {
    std::string text = kPortBusyMessage;
    text += ": the lock file ";
    text += lockFile;
    text += ' ';
    text += what;
    if (notALockFile) {
        text +=
            ", not a lock file; it is left alone, and the port stays closed until it is "
            "removed";
    }
    return text;
}

std::string InterruptedText(const std::string& signalName) {
    std::string text = "interrupted by ";
    text += signalName;
    return text;
}

std::string LineLostText(const std::string& device) {
    std::string text = "the line ";
    text += device;
    text += " was lost (hang-up)";
    return text;
}

std::string LineFailureText(const std::string& device, const std::string& reason) {
    std::string text = device;
    text += ": ";
    text += reason;
    return text;
}

std::string MalformedLinkText(const std::string& link, const std::string& problem) {
    std::string text = link;
    text += ": ";
    text += problem;
    text += "; a link is tcp://HOST:PORT or modbus-tcp://HOST:PORT";
    return text;
}

std::string LinkHostNotFoundText(const std::string& link, const std::string& reason) {
    std::string text = link;
    text += ": host not found: ";
    text += reason;
    return text;
}

std::string LinkUnreachableText(const std::string& link, const std::string& reason) {
    std::string text = link;
    text += ": cannot be reached: ";
    text += reason;
    return text;
}

std::string LinkConnectTimeoutText(const std::string& link, long long milliseconds) {
    constexpr long long kMsPerSecond = 1000;
    const bool seconds = milliseconds % kMsPerSecond == 0;
    std::string text = link;
    text += ": no answer to the connection within ";
    text += std::to_string(seconds ? milliseconds / kMsPerSecond : milliseconds);
    text += seconds ? " s" : " ms";
    text +=
        ": the gateway is off or not on this network, or a firewall drops the "
        "connection";
    return text;
}

std::string LinkRefusedText(const std::string& link) {
    std::string text = link;
    text += ": connection refused: nothing listens there, or the gateway serves another client";
    return text;
}

std::string LinkUnknownZoneText(const std::string& link, const std::string& zone) {
    std::string text = link;
    text += ": the zone '";
    text += zone;
    text += "' names no network interface of this machine";
    return text;
}

std::string LinkBusyText(const std::string& link, std::string_view words) {
    std::string text = link;
    text += ": the gateway closed the connection at once";
    if (!words.empty()) {
        text += " (\"";
        text += ForeignWordText(words);
        text += "\")";
    }
    text += ": it serves another client";
    return text;
}

std::string LinkClosedText(const std::string& link) {
    std::string text = link;
    text += ": the gateway closed the connection";
    return text;
}

std::string LinkNotModbusTcpText(const std::string& link, const std::string& why) {
    std::string text = link;
    text += ": the gateway's answer is no Modbus TCP frame (";
    text += why;
    text += "); a gateway in transparent mode is tcp://HOST:PORT";
    return text;
}

}  // namespace vr52
