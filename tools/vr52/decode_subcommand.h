#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

#include "protocol/read_request.h"
#include "reading_output.h"

namespace vr52 {

// Decodes one captured reply line into `outcome` (cleared first). With a request the reply
// must pass the full acceptance check; without one only its CRC is checked. Returns false
// when the line is not a 25-byte reply (outcome.error then says why).
bool DecodeReplyLine(std::string_view line, const std::optional<ReadRequest>& request,
                     char decimalSeparator, ReadingOutcome& outcome);

// `vr52 decode [--address TEXT] [--json] [HEX...]`; argv[0] is "decode".
int RunDecodeCommand(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace vr52
