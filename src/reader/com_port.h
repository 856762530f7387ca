#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/errors.h"

namespace vr52 {

enum class Parity { pNone, pOdd, pEven, pMark, pSpace };

// Why a port operation failed; the message shown to the user is the error's text.
// StaleLock: a lock file left by a program that has ended, which this user may not remove.
// Interrupted: a stop signal (SIGINT, SIGTERM, SIGHUP) arrived while the port waited.
enum class ComPortErrorKind {
    NoSuchPort,
    PortBusy,
    StaleLock,
    AccessRefused,
    HungUp,
    Interrupted,
    Other
};

class EComPortError : public Exception {
  public:
    EComPortError(ComPortErrorKind kind, const std::string& message)
        : Exception(message), kind_(kind) {}
    ComPortErrorKind Kind() const { return kind_; }

  private:
    ComPortErrorKind kind_;
};

// What the read command needs of a serial port. The port is opened exclusively at
// 19200 8N1 without flow control, with DTR and RTS on while open.
class ComPort {
  public:
    virtual ~ComPort() = default;

    // True from a successful opening until a closing has finished.
    virtual bool Open() const = 0;
    // true: opens the device of ComNumber() with a new, empty input buffer; throws
    // EComPortError and stays closed on failure. false: discards unsent output and untaken
    // input, lets pending events of the application run (Open() still true meanwhile), then
    // releases the device.
    virtual void SetOpen(bool open) = 0;

    virtual int ComNumber() const = 0;
    virtual void SetComNumber(int number) = 0;  // closed port: recorded for the next opening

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
};

}  // namespace vr52
