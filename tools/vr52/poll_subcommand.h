#pragma once

#include <chrono>
#include <cstdio>
#include <string_view>

namespace vr52 {

// `vr52 poll --address TEXT [line options] [--every DURATION] [--count N]
//            [--format csv|jsonl|prometheus] [--output FILE] [--texts]`; argv[0] is "poll".
// Reads on a fixed schedule until --count reads are done or a stop signal comes, and writes
// one record per read. Exit status 0 then, 2 for bad arguments, 5 when the output could not
// be written.
int RunPollCommand(int argc, char** argv, std::FILE* out, std::FILE* err);
int RunPollCommand(int argc, char** argv);

// The value of --every: a whole number with its unit, "500ms", "2s", "1m", "1h", from 1 ms to
// 24 h. Throws OptionError naming the option otherwise.
std::chrono::milliseconds EveryOption(std::string_view text);

}  // namespace vr52
