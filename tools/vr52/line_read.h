#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "port/rs485_mode.h"
#include "port/system_port.h"
#include "reader/read_meter.h"
#include "reader/read_outcome.h"
#include "reader/read_timing.h"
#include "reading_output.h"

namespace vr52 {

// Which serial line the commands of `vr52` read through.
struct LineTarget {
    int port = 1;                       // COM number, used when no device is given
    std::optional<std::string> device;  // a device path (or a link to a gateway) instead
};

// How `read`, `scan` and `poll` read: the reply bound and how often a read without a good
// reply is tried again.
struct LineReadSettings {
    std::chrono::milliseconds timeout = kReplyTimeout;
    int retries = 0;
    // --echo: the adapter hears its own request. For a numbered port its assignment may say so
    // too (`vr52 ports --assign N DEVICE --echo`).
    bool echo = false;
    // --rs485: every opening of a serial line switches the kernel's RS-485 mode on, with the
    // delays of --rs485-delays. For a numbered port its assignment may ask for it too
    // (`vr52 ports --assign N DEVICE --rs485`), then with these delays.
    bool rs485 = false;
    Rs485Settings rs485Delays;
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
    // The reply began with the request's own bytes: the adapter echoes (a hint for --echo).
    bool echoSuspected = false;
};

// Reads the meters of one bus with the window's read, one after another, with the reply bound
// and retries of `settings`. One process owns the bus for the whole run: the line is opened at
// the first read and stays open for the next ones, so that the reads of a poll's cycle and the
// cycles themselves follow each other on one opening. It is closed and opened again at the next
// read after a line that failed (an adapter pulled out, a gateway gone) and when the port's
// assignment now names another device; a line that could not be opened is tried again at the
// next read. Closed when the reader ends.
class LineReader {
  public:
    // With `trace`, the bytes and phase durations of every read go there, each line starting
    // with `tracePrefix`.
    LineReader(const LineTarget& target, const LineReadSettings& settings,
               std::FILE* trace = nullptr, std::string tracePrefix = {});
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    LineRead Read(const std::string& addressText);

    // Closes the line now; the next read opens it again.
    void Close();

    // "COM-2 (/dev/ttyUSB1)" or the device given: the line held, else as the next read would
    // open it.
    std::string PortLabel() const;

  private:
    // Opens the line unless it is held and still what the port names; the outcome of a failed
    // opening, nullopt when the line is open.
    std::optional<ReadOutcome> Hold(ReadObserver* observer);
    // Hold, and what waits on a line used before dropped.
    std::optional<ReadOutcome> Ready(ReadObserver* observer);
    std::string LabelOf(const std::string& device) const;
    // The RS-485 mode that an opening of COM-`number` asks for now.
    std::optional<Rs485Settings> Rs485Of(int number) const;

    LineTarget target_;
    LineReadSettings settings_;
    std::FILE* trace_;
    std::string tracePrefix_;
    DeviceNamer namer_;
    // The device the port was last asked to open, as the port's namer gave it.
    std::shared_ptr<std::string> opened_;
    RoutedPort port_;
    std::string held_;                        // the device of the open line
    std::optional<Rs485Settings> heldRs485_;  // the RS-485 mode of the open line
    bool used_ = false;                       // a read has been made on this opening
    bool echoes_ = false;                     // this opening's adapter echoes
};

// Shells report a program ended by signal N as 128 + N; a command that a stop signal ended
// says the same.
inline constexpr int kInterruptedBase = 128;

// Said after a read whose reply began with the request's own bytes.
inline constexpr char kEchoHintText[] =
    "the reply began with the request itself: the adapter echoes what it sends; read with --echo";

// A short phrase for how a read ended ("no reply", "reply rejected", "line lost", ...), for
// "vr52: read: no reply: <message>" on standard error and for records.
const char* LineReadEndName(LineReadEnd end);

}  // namespace vr52
