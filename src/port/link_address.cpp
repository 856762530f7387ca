#include "port/link_address.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "texts/port_error_texts.h"

namespace vr52 {
namespace {

constexpr std::string_view kSchemeEnd = "://";
// The schemes must not be mistaken for a drive letter ("C://...").
constexpr std::size_t kShortestScheme = 2;
// RFC 1035: a label is at most 63 bytes, a name at most 253 written out.
constexpr std::size_t kLongestLabel = 63;
constexpr std::size_t kLongestName = 253;
constexpr unsigned long kLargestPort = 65535;

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool AllOf(std::string_view text, bool (*fits)(char)) {
    return std::all_of(text.begin(), text.end(), fits);
}

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Four decimal numbers 0 to 255 without leading zeros, which some readers would take as
// octal.
bool IsIpv4(std::string_view text) {
    const std::vector<std::string_view> parts = Split(text, '.');
    if (parts.size() != 4) return false;
    for (const std::string_view part : parts) {
        if (part.empty() || part.size() > 3 || !AllOf(part, IsDigit)) return false;
        if (part.size() > 1 && part.front() == '0') return false;
        if (std::stoi(std::string(part)) > 255) return false;
    }
    return true;
}

// Groups of 1 to 4 hex digits between colons, as many as they stand for (an IPv4 address at
// the end stands for two).
bool HexGroups(std::string_view text, bool lastMayBeIpv4, std::size_t& groups) {
    groups = 0;
    if (text.empty()) return true;
    const std::vector<std::string_view> parts = Split(text, ':');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        if (lastMayBeIpv4 && i + 1 == parts.size() && part.find('.') != std::string_view::npos) {
            if (!IsIpv4(part)) return false;
            groups += 2;
            continue;
        }
        if (part.empty() || part.size() > 4 || !AllOf(part, IsHexDigit)) return false;
        ++groups;
    }
    return true;
}

bool IsZoneCharacter(char c) {
    return IsAlnum(c) || c == '.' || c == '_' || c == '~' || c == '-';
}

// RFC 4291's text forms: eight groups, or fewer around one "::"; then a zone after '%' for
// an address of a link (fe80::1%eth0).
bool IsIpv6(std::string_view text) {
    const std::size_t percent = text.find('%');
    if (percent != std::string_view::npos) {
        const std::string_view zone = text.substr(percent + 1);
        if (zone.empty() || !AllOf(zone, IsZoneCharacter)) return false;
        text = text.substr(0, percent);
    }
    constexpr std::size_t kGroups = 8;
    const std::size_t gap = text.find("::");
    std::size_t groups = 0;
    if (gap == std::string_view::npos) return HexGroups(text, true, groups) && groups == kGroups;
    const std::string_view before = text.substr(0, gap);
    const std::string_view after = text.substr(gap + 2);
    if (after.find("::") != std::string_view::npos) return false;
    std::size_t afterGroups = 0;
    return HexGroups(before, false, groups) && HexGroups(after, true, afterGroups) &&
           groups + afterGroups < kGroups;
}

bool IsNameCharacter(char c) {
    // '_' is no part of a host name, but local names that hold one resolve all the same.
    return IsAlnum(c) || c == '-' || c == '_';
}

// Labels of letters, digits and hyphens (no hyphen at either end) between dots; one dot may
// end the name.
bool IsHostName(std::string_view text) {
    if (!text.empty() && text.back() == '.') text.remove_suffix(1);
    if (text.empty() || text.size() > kLongestName) return false;
    for (const std::string_view label : Split(text, '.')) {
        if (label.empty() || label.size() > kLongestLabel || !AllOf(label, IsNameCharacter)) {
            return false;
        }
        if (label.front() == '-' || label.back() == '-') return false;
    }
    return true;
}

bool IsDigitOrDot(char c) {
    return IsDigit(c) || c == '.';
}

// A label that inet_aton(3) and Windows' inet_addr read as a number: decimal, octal with a
// leading 0, hexadecimal after "0x".
bool IsNumberLabel(std::string_view label) {
    if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')) {
        return AllOf(label.substr(2), IsHexDigit);
    }
    return !label.empty() && AllOf(label, IsDigit);
}

// A name made of such numbers only: the resolver takes it for an address of its own reading
// ("0x7f.1" is 127.0.0.1) instead of looking it up.
bool IsNumericName(std::string_view text) {
    if (!text.empty() && text.back() == '.') text.remove_suffix(1);
    const std::vector<std::string_view> labels = Split(text, '.');
    return std::all_of(labels.begin(), labels.end(), IsNumberLabel);
}

LinkParse Refused(LinkProblem problem) {
    return {std::nullopt, problem};
}

// The port after the host's ':'.
LinkProblem PortProblem(std::string_view text, std::uint16_t& port) {
    if (text.empty()) return LinkProblem::NoPort;
    const std::size_t digits = std::find_if_not(text.begin(), text.end(), IsDigit) - text.begin();
    if (digits == 0) return LinkProblem::BadPort;
    // Leading zeros are no reason to refuse, but a longer number is out of range anyway.
    const std::string_view number = text.substr(0, digits);
    const std::size_t first = std::min(number.find_first_not_of('0'), number.size());
    const std::string_view significant = number.substr(first);
    if (significant.empty() || significant.size() > 5) return LinkProblem::BadPort;
    const unsigned long value = std::stoul(std::string(significant));
    if (value > kLargestPort) return LinkProblem::BadPort;
    if (digits != text.size()) return LinkProblem::TextAfterPort;
    port = static_cast<std::uint16_t>(value);
    return LinkProblem::None;
}

}  // namespace

bool NamesNetworkLink(std::string_view device) {
    const std::size_t end = device.find(kSchemeEnd);
    if (end == std::string_view::npos || end < kShortestScheme) return false;
    const std::string_view scheme = device.substr(0, end);
    // RFC 3986: a letter, then letters, digits, '+', '-' and '.'.
    if (std::isalpha(static_cast<unsigned char>(scheme.front())) == 0) return false;
    return AllOf(scheme, [](char c) { return IsAlnum(c) || c == '+' || c == '-' || c == '.'; });
}

LinkParse ParseLinkAddress(std::string_view text) {
    if (!NamesNetworkLink(text)) return Refused(LinkProblem::UnknownScheme);
    const std::size_t schemeEnd = text.find(kSchemeEnd);
    const std::string_view scheme = text.substr(0, schemeEnd);
    LinkAddress address;
    if (SameLetters(scheme, "tcp")) {
        address.kind = LinkKind::Transparent;
    } else if (SameLetters(scheme, "modbus-tcp")) {
        address.kind = LinkKind::ModbusTcp;
    } else {
        return Refused(LinkProblem::UnknownScheme);
    }
    const std::string_view rest = text.substr(schemeEnd + kSchemeEnd.size());
    std::string_view host;
    std::string_view afterHost;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return Refused(LinkProblem::BadIpv6);
        host = rest.substr(1, close - 1);
        if (!IsIpv6(host)) return Refused(LinkProblem::BadIpv6);
        address.hostKind = HostKind::Ipv6;
        afterHost = rest.substr(close + 1);
        if (!afterHost.empty() && afterHost.front() != ':') return Refused(LinkProblem::NoPort);
    } else {
        const std::size_t colon = rest.rfind(':');
        host = rest.substr(0, colon);
        afterHost = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
        if (host.empty()) return Refused(LinkProblem::NoHost);
        if (AllOf(host, IsDigitOrDot)) {
            if (!IsIpv4(host)) return Refused(LinkProblem::BadIpv4);
            address.hostKind = HostKind::Ipv4;
        } else if (!IsHostName(host)) {
            return Refused(LinkProblem::BadHost);
        } else if (IsNumericName(host)) {
            return Refused(LinkProblem::NumericHost);
        }
    }
    const std::string_view portText = afterHost.empty() ? afterHost : afterHost.substr(1);
    const LinkProblem portProblem = PortProblem(portText, address.port);
    if (portProblem != LinkProblem::None) return Refused(portProblem);
    address.host = std::string(host);
    return {std::move(address), LinkProblem::None};
}

const char* LinkProblemText(LinkProblem problem) {
    switch (problem) {
        case LinkProblem::None:
            break;
        case LinkProblem::UnknownScheme:
            return kLinkUnknownSchemeText;
        case LinkProblem::NoHost:
            return kLinkNoHostText;
        case LinkProblem::BadHost:
            return kLinkBadHostText;
        case LinkProblem::BadIpv4:
            return kLinkBadIpv4Text;
        case LinkProblem::NumericHost:
            return kLinkNumericHostText;
        case LinkProblem::BadIpv6:
            return kLinkBadIpv6Text;
        case LinkProblem::NoPort:
            return kLinkNoPortText;
        case LinkProblem::BadPort:
            return kLinkBadPortText;
        case LinkProblem::TextAfterPort:
            return kLinkTextAfterPortText;
    }
    return "";
}

}  // namespace vr52
