#pragma once

#include <cstdio>

#include "reply_decoder.h"

namespace vr52 {

// Exit status of `vr52 decode`.
enum DecodeExit : int {
    kDecodeDone = 0,      // every line decoded; rejected replies and invalid values included
    kDecodeBadLines = 2,  // bad options, or a line that is not a 25-byte reply
    // kExitIoError (5): standard input could not be read or the output could not be written
};

// `vr52 decode [--address TEXT] [--json] [HEX...]`; argv[0] is "decode".
int RunDecodeCommand(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace vr52
