#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "port/com_port.h"
#include "port/rs485_mode.h"

namespace vr52 {

// Names the device for a port number, at every opening.
using DeviceNamer = std::function<std::string(int number)>;

// The port that a port number stands for, chosen at every opening from the device it names
// then: a network link (link_address.h) opens a NetworkLink (network_link.h), anything else
// the system's serial port. Every operation goes to the port of the current opening; neither
// of them knows of the other. The RS-485 mode (rs485_mode.h) is looked up at the same time, for
// the serial port; a network link refuses it, as its gateway switches the direction itself.
class RoutedPort final : public ComPort {
  public:
    // The system's serial port on `device`, closed, whose openings switch the RS-485 mode on
    // when `rs485` is given.
    using SerialMaker = std::function<std::unique_ptr<ComPort>(
        const std::string& device, const std::optional<Rs485Settings>& rs485)>;

    // `whileClosing`: what runs as the port closes until SetWhileClosing replaces it. `rs485`:
    // whether an opening asks for the RS-485 mode; none without it.
    RoutedPort(DeviceNamer namer, SerialMaker makeSerial, std::function<void()> whileClosing = {},
               Rs485Lookup rs485 = {});
    ~RoutedPort() override;  // closes an open port, as Release()
    RoutedPort(const RoutedPort&) = delete;
    RoutedPort& operator=(const RoutedPort&) = delete;

    bool Open() const override;
    void SetOpen(bool open) override;
    void SetComNumber(int number) override;
    void SetBaud(int baud) override;
    void SetParity(Parity parity) override;
    void SetDataBits(int dataBits) override;
    void PutBlock(const std::uint8_t* data, std::size_t length) override;
    bool CharReady() override;
    std::uint8_t GetChar() override;
    bool WaitForChar(std::chrono::milliseconds timeout) override;
    void DiscardInput() override;

    // Runs as the port closes, before the port of the opening closes, Open() still true: a
    // window's pending messages, handled there as a closing port lets them be. A read started
    // from one of them finds the port in use.
    void SetWhileClosing(std::function<void()> handler) { whileClosing_ = std::move(handler); }

    // Closes an open port at once, without the closing's hook: for a program that ends because
    // its display is gone, where handling events would run into the lost connection.
    void Release();

    // The device of the last opening, as the namer gave it.
    const std::string& Device() const { return device_; }

  private:
    DeviceNamer namer_;
    SerialMaker makeSerial_;
    Rs485Lookup rs485_;
    std::function<void()> whileClosing_;
    int comNumber_ = 1;
    std::string device_;
    std::unique_ptr<ComPort> current_;  // from an opening until its closing has finished
    bool closing_ = false;
};

}  // namespace vr52
