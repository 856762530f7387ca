#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "protocol/errors.h"

namespace vr52 {

// The meter's line has no parity bit.
enum class Parity { pNone };

// Why a port operation failed; the message shown to the user is the error's text.
enum class ComPortErrorKind {
    // The port could not be opened and set up: nothing was sent.
    NoSuchPort,
    // Also a gateway that ends the connection in its first exchange: it serves another client,
    // though the request may have been sent.
    PortBusy,
    StaleLock,  // a lock file left by a program that has ended, which this user may not remove
    AccessRefused,
    CannotOpen,  // any other failure to open or set up the line
    // The open line failed.
    HungUp,
    LineFailed,   // any other failure while writing or reading
    Interrupted,  // a stop signal (SIGINT, SIGTERM, SIGHUP) arrived while the port waited
};

// True for the kinds that leave the port unopened.
constexpr bool IsOpeningError(ComPortErrorKind kind) {
    return kind <= ComPortErrorKind::CannotOpen;
}

class EComPortError : public Exception {
  public:
    // `detail`: a longer text for the command line, where the window keeps its fixed one.
    EComPortError(ComPortErrorKind kind, const std::string& message, std::string detail = {})
        : Exception(message), kind_(kind), detail_(std::move(detail)) {}
    ComPortErrorKind Kind() const { return kind_; }
    // The command line's text: the detail when there is one, else the message.
    const std::string& Detail() const { return detail_.empty() ? Message() : detail_; }

  private:
    ComPortErrorKind kind_;
    std::string detail_;
};

// What the read command needs of a serial port. The port is opened exclusively at
// the meter's line settings without flow control, with DTR and RTS on while open.
class ComPort {
  public:
    virtual ~ComPort() = default;

    // True from a successful opening until a closing has finished.
    virtual bool Open() const = 0;
    // true: opens the device of the recorded number with a new, empty input buffer; throws
    // EComPortError and stays closed on failure. false: discards unsent output and untaken
    // input, lets pending events of the application run (Open() still true meanwhile), then
    // releases the device.
    virtual void SetOpen(bool open) = 0;

    // Closed port: records the number for the next opening.
    virtual void SetComNumber(int number) = 0;

    virtual void SetBaud(int baud) = 0;
    virtual void SetParity(Parity parity) = 0;
    virtual void SetDataBits(int dataBits) = 0;

    // Queues the bytes for sending and returns without waiting for them to leave.
    virtual void PutBlock(const std::uint8_t* data, std::size_t length) = 0;
    // At least one received byte waits; returns at once.
    virtual bool CharReady() = 0;
    // Oldest waiting byte; only after CharReady() returned true.
    virtual std::uint8_t GetChar() = 0;
    // Blocks in the operating system until a byte waits or `timeout` has passed; true when
    // one waits. Throws EComPortError(HungUp) when the line has gone away and
    // EComPortError(Interrupted) once a stop signal has arrived.
    virtual bool WaitForChar(std::chrono::milliseconds timeout) = 0;

    // Open port: drops the received bytes that wait now, without waiting for more. A line held
    // open for several reads starts each one as a new opening would, without the late answer
    // of a read before. Bounded, so that a device that never stops sending cannot hold it.
    virtual void DiscardInput() {
        constexpr int kMostDiscarded = 64 * 1024;
        for (int i = 0; i < kMostDiscarded && CharReady(); ++i) GetChar();
    }
};

}  // namespace vr52
