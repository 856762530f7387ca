#pragma once

#include <functional>
#include <memory>
#include <string>

#include "port/com_port.h"

class QSerialPort;

namespace vr52 {

// The serial port on Qt SerialPort. No thread of its own: received bytes reach its input
// buffer when CharReady or WaitForChar ask the driver, which holds them meanwhile, so none
// is lost while the read command pauses.
//
// The opening is exclusive on Linux as far as the system lets us see: one lock file for the
// real device whatever name reached it, the device's exclusive mode, an advisory lock on the
// open device, and no other process that has the device open. Its waits end early once a stop
// signal (stop_signals.h) has arrived.
class ApdComPort final : public ComPort {
  public:
    // Received bytes the port may hold that nobody has taken yet. A reply is 25 bytes; the
    // bound keeps memory flat while a message box runs the event loop with the port open and
    // the device keeps sending (the rest waits in the driver, which drops what overflows).
    static constexpr std::size_t kInputBufferBytes = 4096;

    // Names the device for a port number, at every opening; AssignedPortDevice
    // (port_assignment.h) unless told otherwise (`vr52 read --device`, tests).
    using DeviceNamer = std::function<std::string(int number)>;

    ApdComPort();
    explicit ApdComPort(DeviceNamer namer);
    ~ApdComPort() override;  // closes an open port
    ApdComPort(const ApdComPort&) = delete;
    ApdComPort& operator=(const ApdComPort&) = delete;

    bool Open() const override { return open_; }
    void SetOpen(bool open) override;

    void SetComNumber(int number) override;

    void SetBaud(int baud) override;
    void SetParity(Parity parity) override;
    void SetDataBits(int dataBits) override;

    void PutBlock(const std::uint8_t* data, std::size_t length) override;
    bool CharReady() override;
    std::uint8_t GetChar() override;
    bool WaitForChar(std::chrono::milliseconds timeout) override;

    // Closes an open port at once, without handling pending events: for a program that ends
    // because its display is gone, where handling events would run into the lost connection.
    void Release();

    // The device that the recorded port number names now.
    std::string DeviceName() const { return namer_(comNumber_); }

  private:
    // A test looks how much of the input buffer is filled, which nothing else needs to know.
    friend class ApdComPortProbe;

    void Opening();
    // Opens the device `real` once its lock file's name is free: a lock file whose owner has
    // ended is removed when this user may; anything else there refuses the opening. Throws on
    // failure.
    void OpenDevice(const std::string& real);
    void Closing();
    // Moves what the driver holds into the input buffer, waiting up to `timeoutMs` for a
    // byte; true when a byte waits.
    bool Take(int timeoutMs);
    [[noreturn]] void ThrowSetupError();
    [[noreturn]] void ThrowLineError();
    [[noreturn]] void ThrowHangUp();

    DeviceNamer namer_;
    std::unique_ptr<QSerialPort> port_;
    std::string device_;  // of the current opening, for messages
    int comNumber_ = 1;
    bool open_ = false;
    bool closing_ = false;
};

}  // namespace vr52
