#pragma once

#include <string>

#include "poll_record.h"

namespace vr52 {

// `vr52 poll --format jsonl`: one JSON object and a newline per read,
//   {"timestamp":"2026-12-14T12:00:00.123Z","port":"/dev/ttyUSB0","address":"1",
//    "outcome":"values read","lateMs":0,
//    "values":{"timeHours":4660,"timeMinutes":59,"volume":123456,"flowRate":0.099998474,
//              "temperature":-20.25,"pressure":1.5,"frequency":50},
//    "accepted":true,"error":"..."}
// "values" always holds all seven keys: null for a value not read, and null for INF or NAN
// with the window's text beside it ("flowRateText":"INF"). "accepted" and "error" are those of
// `vr52 read --json`; with `texts` the window's texts follow under its keys ("time":"4660:59").
std::string PollJsonLine(const PollRecord& record, bool texts);

}  // namespace vr52
