#pragma once

#include <span>
#include <string>
#include <string_view>

#include "json_output.h"
#include "poll_record.h"

namespace vr52 {

// What the formats of `vr52 poll` make of a record, each defined in its poll_format_NAME.cpp
// beside its sink, and held byte for byte by the tests.

// `--format csv`: RFC 4180 (CRLF line ends, "," between columns, "." in numbers) so that
// spreadsheets and Python's csv module take the numbers as numbers.

// `text` as one CSV field: quoted, with its quotes doubled, when it holds a comma, a quote or a
// line break; as it is otherwise.
std::string CsvField(std::string_view text);

// The header row: timestamp, port, address, outcome, lateMs, the numbers by their keys, then
// with `texts` the window's texts (timeText, volumeText, ...), and error last.
std::string PollCsvHeader(bool texts);

// One record's row. A value not read is an empty field; INF and NAN stand as the window shows
// them.
std::string PollCsvRow(const PollRecord& record, bool texts);

// `--format jsonl`: one JSON object and a newline per read,
//   {"timestamp":"2026-12-14T12:00:00.123Z","port":"/dev/ttyUSB0","address":"1",
//    "outcome":"values read","lateMs":0,
//    "values":{"timeMajor":4660,"timeMinor":59,"volume":123456,"flowRate":0.09999847412109375,
//              "temperature":-20.25,"pressure":1.5,"frequency":50},
//    "accepted":true,"error":"..."}
// "values" always holds all seven keys: null for a value not read, and null for INF or NAN
// with the window's text beside it ("flowRateText":"INF"). "accepted" and "error" are those of
// `vr52 read --json`; with `texts` the window's texts follow under its keys ("time":"4660:59").
std::string PollJsonLine(const PollRecord& record, bool texts);

// What every JSON record of a read starts with, poll's and `vr52 read --json`'s: "timestamp",
// "port", "address" and "outcome".
Json RecordJsonStart(const PollRecord& record);

// What the textfile keeps of one meter: its last read and how many of its reads failed.
struct PrometheusMeter {
    PollRecord last;
    long long errorsTotal = 0;
};

// `--format prometheus`: each meter's last read as a file for node_exporter's textfile
// collector. One gauge per number (vr52_flow_rate{port="...",address="7"} 0.09999847412109375;
// the operating time's counter parts as vr52_operating_time_major and vr52_operating_time_minor),
// vr52_read_success (1 or 0), the counter vr52_read_errors_total and
// vr52_last_read_timestamp_seconds, each with its # HELP and # TYPE lines once and a sample per
// meter, told apart by the "address" label. A number the read did not give has no sample; INF and NAN are written as "+Inf", "-Inf" and
// "NaN".
std::string PrometheusText(std::span<const PrometheusMeter> meters);

}  // namespace vr52
