#pragma once

#include <string>

#include "poll_record.h"

namespace vr52 {

// `vr52 poll --format prometheus`: the last read as a file for node_exporter's textfile
// collector. One gauge per number (vr52_flow_rate{port="...",address="..."} 0.099998474; the
// operating time's hours and minutes as vr52_operating_time_seconds),
// vr52_read_success (1 or 0), the counter vr52_read_errors_total and
// vr52_last_read_timestamp_seconds, each with its # HELP and # TYPE lines. A number the read
// did not give has no sample; INF and NAN are written as "+Inf", "-Inf" and "NaN".
std::string PrometheusText(const PollRecord& record, long long errorsTotal);

// Why the file at `path` cannot be replaced, or "": a path that exists must be a regular file,
// not a device, FIFO or folder (the rename would put a file in its place) and not a symbolic
// link (the rename would replace the link, not what it leads to).
std::string ReplaceableTargetProblem(const std::string& path);

// Puts `text` in place of the file at `path` so that a reader sees the old file or the new one,
// never a part: a new file with a random name (".<name>.XXXXXX") in the same folder, mode 0644
// (the collector runs as another user), synced, then renamed over it; removed again when
// anything fails. Returns an empty string, or what failed: "<path>: <the system's reason>", or
// ReplaceableTargetProblem.
std::string ReplaceFileAtomically(const std::string& path, const std::string& text);

}  // namespace vr52
