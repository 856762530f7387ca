#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "port/com_port.h"
#include "port/descriptor.h"
#include "port/lock_file.h"
#include "port/rs485_mode.h"

namespace vr52 {

// The serial port on a POSIX terminal device (termios), without a thread of its own: received
// bytes wait in the driver until CharReady or WaitForChar take them, so none is lost while the
// read command pauses. Every wait is one poll(2) with one deadline, which a stop signal
// (stop_signals.h) ends at once.
//
// The opening is exclusive as far as the system lets us see: one lock file for the real device
// whatever name reached it, written by us, the device's exclusive mode (TIOCEXCL) and an
// advisory lock (flock) on it. Other holders are looked for only to name one when the opening
// was refused.
class PosixComPort final : public ComPort {
  public:
    // Received bytes the port may hold that nobody has taken yet. A reply is 25 bytes; the
    // bound keeps memory flat however long the device keeps sending (the rest waits in the
    // driver, which drops what overflows).
    static constexpr std::size_t kInputBufferBytes = 4096;

    // Names the device for a port number, at every opening; AssignedPortDevice
    // (port_assignment.h) unless told otherwise (`vr52 read --device`, tests).
    using DeviceNamer = std::function<std::string(int number)>;

    PosixComPort();
    // `rs485`: every opening switches the kernel's RS-485 mode on (rs485_mode.h) and the
    // closing puts the earlier mode back; a device without it fails to open.
    explicit PosixComPort(DeviceNamer namer, std::optional<Rs485Settings> rs485 = std::nullopt);
    ~PosixComPort() override;  // closes an open port
    PosixComPort(const PosixComPort&) = delete;
    PosixComPort& operator=(const PosixComPort&) = delete;

    bool Open() const override { return line_.Get() >= 0; }
    void SetOpen(bool open) override;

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
    // A test looks how much of the input buffer is filled, which nothing else needs to know.
    friend class PosixComPortProbe;

    void Opening();
    // The lock file for the device `real`, once its name is free: a lock file whose owner has
    // ended is removed when this user may; anything else there refuses the opening.
    OwnLockFile TakeLockFile(const std::string& real);
    // Puts the opened line at the meter's settings; throws when the device refuses them.
    void SetUpLine(int line);
    void Close();
    // Moves what the driver holds into the input buffer, waiting up to `timeoutMs` for a
    // byte; true when a byte waits.
    bool Take(int timeoutMs);
    // Reads what the driver has now, as far as the input buffer has room; true when it read.
    bool ReadWaiting();
    // Hands the driver as much of the unsent output as it takes now.
    void WriteWaiting();
    void ApplySettings();
    // Throws `error`; a lost line's lock file goes first.
    [[noreturn]] void Fail(const EComPortError& error);

    DeviceNamer namer_;
    std::optional<Rs485Settings> rs485_;
    Descriptor line_;
    OwnLockFile lock_;
    std::optional<EarlierRs485Mode> earlierRs485_;  // of the current opening, when it switched
    std::string device_;                            // of the current opening, for messages
    std::deque<std::uint8_t> input_;
    std::vector<std::uint8_t> output_;
    int comNumber_ = 1;
    int baud_;
    int dataBits_;
};

}  // namespace vr52
