#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>

#include "port/com_port.h"
#include "reader/read_outcome.h"
#include "reader/read_timing.h"
#include "reader/tick_timer.h"

namespace vr52 {

// The steps of a read whose durations a technician may want to see.
enum class ReadPhase { Open, Send, Pause, Receive, Close };

// What a caller may follow of a read besides its outcome: the bytes on the line and the steps'
// durations (`--verbose`), and the moment before the closing (the window's fields and box).
class ReadObserver {
  public:
    virtual ~ReadObserver() = default;
    // The request, once the port has taken it.
    virtual void Sent(std::span<const std::uint8_t>) {}
    // The request heard back from the line before the reply, and skipped (ReadSettings::skipEcho).
    virtual void Echoed(std::span<const std::uint8_t>) {}
    // The bytes received, also when fewer than 25 came or the line failed midway.
    virtual void Received(std::span<const std::uint8_t>) {}
    // How long a step took by the system clock: phase durations are for technicians only.
    virtual void Phase(ReadPhase, std::chrono::microseconds) {}
    // How the read ended, told on every way out while the port is still open (a port in use:
    // without it being touched; a failed opening: with it closed). The closing runs pending
    // events, so a box shown here belongs to this read.
    virtual void Ended(const ReadOutcome&) {}
};

// What a read needs besides the port and the device.
struct ReadSettings {
    std::chrono::milliseconds replyTimeout = kReplyTimeout;  // after the request
    char decimalSeparator = '.';                             // of the fields' texts
    // The line hears its own request, as many two-wire RS-485 adapters do: an exact echo of the
    // request before the reply is skipped. Bytes that are no such echo are the reply's own.
    bool skipEcho = false;
};

// Stores up to `count` received bytes into `buffer` in order of arrival, waiting for each in
// the operating system until `deadline` (clock time); returns how many it stored. `stored`,
// when given, follows every byte, so that a caller knows what came before a line failed.
std::size_t ReceiveBytes(ComPort& port, std::uint8_t count, std::uint8_t* buffer,
                         std::chrono::milliseconds deadline, const TickClock& clock,
                         std::size_t* stored = nullptr);

// One complete read of the device at `addressText` through port number `portNumber`: open,
// set the line, send, pause, receive, check, decode field by field, close. The port is closed
// on every way out. Errors come back in the outcome, not raised; only one that the observer's
// Ended raises passes on, after the closing.
ReadOutcome ReadMeter(ComPort& port, int portNumber, const std::string& addressText,
                      const ReadSettings& settings, ReadObserver* observer = nullptr,
                      const TickClock& clock = SystemTickClock());

// The parts of ReadMeter for a caller that holds the line open for several reads (several
// meters on one bus, a poll), so that one process owns the bus for the whole run.

// Opens the closed port of `portNumber`. Returns nullopt when it is open; otherwise the outcome
// of the failed opening, told to the observer as ReadMeter tells it, with the port closed.
std::optional<ReadOutcome> OpenForReads(ComPort& port, int portNumber,
                                        ReadObserver* observer = nullptr);

// The outcome of a read that `error` ended, as ReadMeter records it (an EComPortError by its
// kind, ...), for a caller whose own step on the port failed.
ReadOutcome FailedOutcome(std::exception_ptr error);

// One read on the open port: set the line, send, pause, receive, check, decode. The port stays
// open on every way out; after an outcome of a failed line (PortFailed) the caller closes it.
// The observer's Ended comes last; an error it raises passes on.
ReadOutcome ReadOnOpenPort(ComPort& port, const std::string& addressText,
                           const ReadSettings& settings, ReadObserver* observer = nullptr,
                           const TickClock& clock = SystemTickClock());

}  // namespace vr52
