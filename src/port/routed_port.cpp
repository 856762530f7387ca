#include "port/routed_port.h"

#include <utility>

#include "port/link_address.h"
#include "port/network_link.h"
#include "texts/port_error_texts.h"
#include "texts/rs485_texts.h"

namespace vr52 {

RoutedPort::RoutedPort(DeviceNamer namer, SerialMaker makeSerial,
                       std::function<void()> whileClosing, Rs485Lookup rs485)
    : namer_(std::move(namer)),
      makeSerial_(std::move(makeSerial)),
      rs485_(std::move(rs485)),
      whileClosing_(std::move(whileClosing)) {}

RoutedPort::~RoutedPort() {
    Release();
}

bool RoutedPort::Open() const {
    return current_ != nullptr && current_->Open();
}

void RoutedPort::SetOpen(bool open) {
    if (open) {
        if (Open()) return;
        // Looked up once per opening: an assignment changed meanwhile takes effect now.
        device_ = namer_(comNumber_);
        const std::optional<Rs485Settings> rs485 =
            rs485_ ? rs485_(comNumber_) : std::optional<Rs485Settings>();
        const bool link = NamesNetworkLink(device_);
        // Said rather than dropped: the user asked for a direction switching that no one does.
        if (link && rs485) {
            throw EComPortError(ComPortErrorKind::CannotOpen,
                                CannotOpenText(device_, kLinkNoRs485Text), kLinkNoRs485Text);
        }
        std::unique_ptr<ComPort> port =
            link ? std::make_unique<NetworkLink>(device_) : makeSerial_(device_, rs485);
        // A failed opening leaves no port behind.
        port->SetOpen(true);
        current_ = std::move(port);
        return;
    }
    // A click handled while the port closes may ask for another closing: this one does it.
    if (current_ == nullptr || closing_) return;
    closing_ = true;
    try {
        if (whileClosing_) whileClosing_();
        current_->SetOpen(false);
    } catch (...) {
        current_.reset();
        closing_ = false;
        throw;
    }
    current_.reset();
    closing_ = false;
}

void RoutedPort::Release() {
    // Each port's destructor closes without the hook. Within a closing, the program ends right
    // after this (display_loss.h), so the closing under way never returns into the port.
    current_.reset();
}

void RoutedPort::SetComNumber(int number) {
    if (!Open()) comNumber_ = number;
}

void RoutedPort::SetBaud(int baud) {
    if (Open()) current_->SetBaud(baud);
}

void RoutedPort::SetParity(Parity parity) {
    if (Open()) current_->SetParity(parity);
}

void RoutedPort::SetDataBits(int dataBits) {
    if (Open()) current_->SetDataBits(dataBits);
}

void RoutedPort::PutBlock(const std::uint8_t* data, std::size_t length) {
    if (Open()) current_->PutBlock(data, length);
}

bool RoutedPort::CharReady() {
    return Open() && current_->CharReady();
}

std::uint8_t RoutedPort::GetChar() {
    if (!Open()) {
        throw EComPortError(ComPortErrorKind::LineFailed,
                            LineFailureText(device_, kLinkNoByteText));
    }
    return current_->GetChar();
}

bool RoutedPort::WaitForChar(std::chrono::milliseconds timeout) {
    return Open() && current_->WaitForChar(timeout);
}

void RoutedPort::DiscardInput() {
    if (Open()) current_->DiscardInput();
}

}  // namespace vr52
