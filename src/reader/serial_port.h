#pragma once

#include <functional>
#include <memory>
#include <string>

#include "reader/com_port.h"

class QSerialPort;

namespace vr52 {

// The serial port on Qt SerialPort. No thread of its own: received bytes reach its input
// buffer when CharReady or WaitForChar ask the driver, which holds them meanwhile, so none
// is lost while the read command pauses.
class ApdComPort final : public ComPort {
  public:
    // Names the device for a port number; PortDeviceName unless told otherwise (`vr52 read
    // --device`, tests).
    using DeviceNamer = std::function<std::string(int number)>;

    ApdComPort();
    explicit ApdComPort(DeviceNamer namer);
    ~ApdComPort() override;  // closes an open port
    ApdComPort(const ApdComPort&) = delete;
    ApdComPort& operator=(const ApdComPort&) = delete;

    bool Open() const override { return open_; }
    void SetOpen(bool open) override;

    int ComNumber() const override { return comNumber_; }
    void SetComNumber(int number) override;

    void SetBaud(int baud) override;
    void SetParity(Parity parity) override;
    void SetDataBits(int dataBits) override;

    void PutBlock(const std::uint8_t* data, std::size_t length) override;
    bool CharReady() override;
    std::uint8_t GetChar() override;
    bool WaitForChar(std::chrono::milliseconds timeout) override;

    // The device that the recorded port number names now.
    std::string DeviceName() const { return namer_(comNumber_); }

  private:
    void Opening();
    void Closing();
    // Moves what the driver holds into the input buffer, waiting up to `timeoutMs` for a
    // byte; true when a byte waits.
    bool Take(int timeoutMs);
    [[noreturn]] void ThrowLineError();

    DeviceNamer namer_;
    std::unique_ptr<QSerialPort> port_;
    std::string device_;  // of the current opening, for messages
    int comNumber_ = 1;
    bool open_ = false;
    bool closing_ = false;
};

}  // namespace vr52
