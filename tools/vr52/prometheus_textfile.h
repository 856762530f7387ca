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

// Puts `text` in place of the file at `path` so that a reader sees the old file or the new one,
// never a part: a temporary file in the same folder, synced, then renamed over it. Readable by
// everyone (the collector runs as another user). Returns an empty string, or what failed
// ("<path>: <the system's reason>").
std::string ReplaceFileAtomically(const std::string& path, const std::string& text);

}  // namespace vr52
