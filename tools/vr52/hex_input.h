#pragma once

#include <string>
#include <string_view>

#include "protocol/read_reply.h"

namespace vr52 {

// A captured reply typed as hex: pairs of hex digits, blanks between pairs optional
// ("01 03 14 ..." or "010314..."). On failure `error` says what is wrong with the text.
bool ParseHexReply(std::string_view text, ReadReply& reply, std::string& error);

// True for a line with nothing but blanks (skipped in batch input).
bool IsBlankLine(std::string_view line);

}  // namespace vr52
