#pragma once

#include <string>
#include <string_view>

#include "poll_record.h"

namespace vr52 {

// `vr52 poll --format csv`: RFC 4180 (CRLF line ends, "," between columns, "." in numbers) so
// that spreadsheets and Python's csv module take the numbers as numbers.

// `text` as one CSV field: quoted, with its quotes doubled, when it holds a comma, a quote or a
// line break; as it is otherwise.
std::string CsvField(std::string_view text);

// The header row: timestamp, port, address, outcome, lateMs, the numbers by their keys, then
// with `texts` the window's texts (timeText, volumeText, ...), and error last.
std::string PollCsvHeader(bool texts);

// One record's row. A value not read is an empty field; INF and NAN stand as the window shows
// them.
std::string PollCsvRow(const PollRecord& record, bool texts);

}  // namespace vr52
