#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "port/system_port.h"
#include "protocol/meter_reading.h"
#include "reader/read_timing.h"
#include "reading_output.h"

namespace vr52 {

// Which serial line the commands of `vr52` read through.
struct LineTarget {
    int port = 1;                       // COM number, used when no device is given
    std::optional<std::string> device;  // a device path instead of a numbered port
};

// How `read`, `scan` and `poll` read: the reply bound and how often a read without a good
// reply is tried again.
struct LineReadSettings {
    std::chrono::milliseconds timeout = kReplyTimeout;
    int retries = 0;
    // A stop signal ends the wait under way at once (LineReadEnd::Interrupted), whatever the
    // timeout; no retry starts after it.
};

// How one read through the line ended, as the command line tells it.
enum class LineReadEnd {
    ValuesRead,     // all six fields read
    NoReply,        // fewer than 25 bytes in time (after every retry)
    ReplyRejected,  // 25 bytes, not the answer (after every retry)
    LineLost,       // the open line failed
    CannotOpen,     // the port could not be opened or set up: nothing was sent
    InvalidValue,   // an accepted reply held an invalid value; the fields before it were read
    Interrupted,    // a stop signal ended the wait
};

struct LineRead {
    LineReadEnd end = LineReadEnd::ValuesRead;
    ReadingReport report;  // the fields as shown with their values, acceptance and the message
    int attempts = 0;      // reads made, retries included
    // The port as this read opened it (or tried to): "COM-2 (/dev/ttyUSB1)" or the device given.
    // An assignment changed meanwhile names another device for the next read.
    std::string port;
};

// Reads one device at a time through one serial line with the window's read (ReadMeter), with
// the reply bound and retries of `settings`. The port is closed between reads.
class LineReader {
  public:
    // With `trace`, the bytes and phase durations of every read go there, each line starting
    // with `tracePrefix`.
    LineReader(const LineTarget& target, const LineReadSettings& settings,
               std::FILE* trace = nullptr, std::string tracePrefix = {});

    LineRead Read(const std::string& addressText);

    // "COM-2 (/dev/ttyUSB1)" or the device given, as the next read would open it.
    std::string PortLabel() const;

  private:
    std::string LabelOf(const std::string& device) const;

    LineTarget target_;
    LineReadSettings settings_;
    std::FILE* trace_;
    std::string tracePrefix_;
    DeviceNamer namer_;
    // The device the port was last asked to open, as the port's namer gave it.
    std::shared_ptr<std::string> opened_;
    std::unique_ptr<ComPort> port_;
};

// Shells report a program ended by signal N as 128 + N; a command that a stop signal ended
// says the same.
inline constexpr int kInterruptedBase = 128;

// A short phrase for how a read ended ("no reply", "reply rejected", "line lost", ...), for
// "vr52: read: no reply: <message>" on standard error and for records.
const char* LineReadEndName(LineReadEnd end);

}  // namespace vr52
