#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/meter_reading.h"
#include "reader/com_port.h"
#include "reader/read_outcome.h"

namespace vr52 {

// The steps of a read whose durations a technician may want to see.
enum class ReadPhase { Open, Send, Pause, Receive, Close };

// What the read command needs of its window: the same command runs in the window, in the
// command line and in tests.
class ReadWindow {
  public:
    virtual ~ReadWindow() = default;
    virtual int PortNumber() const = 0;           // selected choice, counted from 1
    virtual std::string AddressText() const = 0;  // exactly as typed
    virtual void SetFieldText(ReadingField field, const std::string& text) = 0;
    // How the read ended, told while the port is still open (a port in use: without it being
    // touched); the window shows its message box here.
    virtual void ShowOutcome(const ReadOutcome& outcome) = 0;
    virtual ComPort& Port() = 0;
    // Separator of the regional settings current at this moment.
    virtual char DecimalSeparator() const;
    // The bound on the reply after the request: kReplyTimeout unless the user chose another.
    virtual std::chrono::milliseconds ReplyTimeout() const;
    // Optional trace for technicians (`vr52 read --verbose`).
    virtual void TraceBytes(bool sent, std::span<const std::uint8_t> bytes);
    virtual void TracePhase(ReadPhase phase, std::chrono::microseconds duration);
};

}  // namespace vr52
