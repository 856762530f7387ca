#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "port/com_port.h"
#include "port/rs485_mode.h"

namespace vr52 {

// The serial port on the Win32 communications API: `\\.\COMn` opened exclusively (no
// sharing), 19200 8N1 without flow control, DTR and RTS on, both buffers purged on opening.
// Overlapped I/O, so that every wait has one deadline and no thread of its own is needed;
// received bytes wait in the driver until CharReady or WaitForChar take them.
class WinComPort final : public ComPort {
  public:
    // Names the device for a port number ("COM1", or a full "\\.\..." name) at every opening.
    using DeviceNamer = std::function<std::string(int number)>;

    WinComPort();
    // `rs485`: RTS on only while sending (the DCB's RTS_CONTROL_TOGGLE), Win32's RS-485 mode;
    // it has no delays, so an opening that asks for any fails.
    explicit WinComPort(DeviceNamer namer, std::optional<Rs485Settings> rs485 = std::nullopt);
    ~WinComPort() override;  // closes an open port
    WinComPort(const WinComPort&) = delete;
    WinComPort& operator=(const WinComPort&) = delete;

    bool Open() const override { return handle_ != nullptr; }
    void SetOpen(bool open) override;
    void SetComNumber(int number) override;
    void SetBaud(int baud) override;
    void SetParity(Parity parity) override;
    void SetDataBits(int dataBits) override;
    void PutBlock(const std::uint8_t* data, std::size_t length) override;
    bool CharReady() override;
    std::uint8_t GetChar() override;
    bool WaitForChar(std::chrono::milliseconds timeout) override;

    // The device of the last opening, as the system was asked for it.
    const std::string& Device() const { return device_; }

  private:
    void Opening();
    void Close();
    // Takes what the driver holds into `input_`, without waiting; true when a byte waits.
    bool ReadWaiting();
    // Reads what has come, waiting up to `timeoutMs` for the first byte; true when a byte
    // waits in `input_`.
    bool Take(unsigned long timeoutMs);
    // Starts the next overlapped operation on a clean record.
    void Begin();
    // Waits up to `boundMs` for the operation under way, ending it when time is up. Returns
    // the bytes it moved, or -1 for none (`error` says why; ERROR_SUCCESS: time ran out).
    long long Finish(unsigned long boundMs, unsigned long& error);
    [[noreturn]] void ThrowLineError(unsigned long error);
    [[noreturn]] void ThrowInterrupted();

    DeviceNamer namer_;
    std::optional<Rs485Settings> rs485_;
    int comNumber_ = 1;
    std::string device_;
    void* handle_ = nullptr;  // HANDLE; nullptr while closed
    struct Io;
    std::unique_ptr<Io> io_;
    std::deque<std::uint8_t> input_;
};

// "\\.\COM10" for "COM10": the name under which Windows opens every COM port, also those above
// COM9. Names that already start with "\\" stay as they are.
std::string WindowsDevicePath(const std::string& device);

}  // namespace vr52
