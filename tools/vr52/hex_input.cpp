#include "hex_input.h"

#include <cstdio>
#include <utility>

namespace vr52 {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string Describe(char c) {
    char text[16];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7F) {
        std::snprintf(text, sizeof text, "'%c'", c);
    } else {
        std::snprintf(text, sizeof text, "byte 0x%02X", byte);
    }
    return text;
}

std::string NotHex(std::size_t column, char c) {
    return "column " + std::to_string(column) + ": " + Describe(c) + " is not a hexadecimal digit";
}

std::string LoneDigit(std::size_t column) {
    return "column " + std::to_string(column) + ": a byte needs two hexadecimal digits";
}

}  // namespace

void HexReplyParser::Fail(std::string message) {
    error_ = std::move(message);
}

bool HexReplyParser::Feed(std::string_view piece) {
    if (Failed()) return false;
    // Locals, not members, in the loop: batch input passes every character through here.
    std::size_t column = column_;
    std::size_t count = count_;
    int high = high_;
    bool ok = true;
    for (const char c : piece) {
        ++column;
        if (high >= 0) {
            // The digit before was the first of a byte: this one must be its second.
            const int low = HexValue(c);
            if (low < 0) {
                Fail(IsBlank(c) ? LoneDigit(column - 1) : NotHex(column, c));
            } else if (count == reply_.size()) {
                Fail("more than " + std::to_string(reply_.size()) + " bytes; a reply has exactly " +
                     std::to_string(reply_.size()));
            } else {
                reply_[count++] = static_cast<std::uint8_t>(high * 16 + low);
                high = -1;
                continue;
            }
            ok = false;
            break;
        }
        if (IsBlank(c)) continue;
        blank_ = false;
        high = HexValue(c);
        if (high < 0) {
            Fail(NotHex(column, c));
            ok = false;
            break;
        }
    }
    column_ = column;
    count_ = count;
    high_ = high;
    return ok;
}

bool HexReplyParser::Finish(ReadReply& reply, std::string& error) {
    if (!Failed()) {
        if (high_ >= 0) {
            Fail(LoneDigit(column_));
        } else if (count_ != reply_.size()) {
            Fail(std::to_string(count_) + (count_ == 1 ? " byte" : " bytes") +
                 "; a reply has exactly " + std::to_string(reply_.size()));
        }
    }
    const bool complete = !Failed();
    if (complete) {
        reply = reply_;
    } else {
        error = std::move(error_);
    }
    count_ = 0;
    column_ = 0;
    high_ = -1;
    blank_ = true;
    error_.clear();
    return complete;
}

bool ParseHexReply(std::string_view text, ReadReply& reply, std::string& error) {
    HexReplyParser parser;
    parser.Feed(text);
    return parser.Finish(reply, error);
}

}  // namespace vr52
