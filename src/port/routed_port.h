#pragma once

// Linux only, and for a time: until network links are a port of their own, the port of the
// window and the companion takes a link address to a NetworkLink and every other device to
// the serial port. The serial port itself knows nothing of links.

#include <functional>
#include <memory>
#include <string>

#include "port/com_port.h"
#include "port/network_link.h"
#include "port/posix_com_port.h"

namespace vr52 {

class RoutedComPort final : public ComPort {
  public:
    using DeviceNamer = PosixComPort::DeviceNamer;

    RoutedComPort();
    explicit RoutedComPort(DeviceNamer namer);

    bool Open() const override { return link_ != nullptr || serial_.Open(); }
    void SetOpen(bool open) override;
    void SetComNumber(int number) override;
    void SetBaud(int baud) override;
    void SetParity(Parity parity) override;
    void SetDataBits(int dataBits) override;
    void PutBlock(const std::uint8_t* data, std::size_t length) override;
    bool CharReady() override;
    std::uint8_t GetChar() override;
    bool WaitForChar(std::chrono::milliseconds timeout) override;

    // As PosixComPort's: the window's pending events while the port closes.
    void SetWhileClosing(std::function<void()> handler);
    // As PosixComPort's: closed at once, without the handler.
    void Release();

  private:
    DeviceNamer namer_;
    std::function<void()> whileClosing_;
    int comNumber_ = 1;
    bool closing_ = false;
    std::string device_;  // of the current opening
    PosixComPort serial_;
    std::unique_ptr<NetworkLink> link_;  // while open on a network link
};

}  // namespace vr52
