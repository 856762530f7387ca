/*
 * Sends port operations to a network link or to the serial port, picked from the device name when
 * the port opens. A non-null link_ is the record of that choice: opening sets it, closing or
 * Release() clears it, and the calls in between test it. Without a link, they go to serial_.
 */
#include "port/routed_port.h"

#include "port/link_address.h"
#include "port/port_assignment.h"

namespace vr52 {

RoutedComPort::RoutedComPort() : RoutedComPort(AssignedPortDevice) {}

// The serial port opens the device this port named, so that the namer is asked once.
RoutedComPort::RoutedComPort(DeviceNamer namer)
    : namer_(std::move(namer)), serial_([this](int) { return device_; }) {}

void RoutedComPort::SetOpen(bool open) {
    if (open && !Open()) {
        // Stored before either branch, as serial_ reads device_ through its namer.
        device_ = namer_(comNumber_);
        if (NamesNetworkLink(device_)) {
            link_ = std::make_unique<NetworkLink>(device_);
        } else {
            serial_.SetOpen(true);
        }
        return;
    }
    if (open || !link_) {
        serial_.SetOpen(open);
        return;
    }
    // A hook that calls SetOpen(false) again ends here; the closing under way finishes the job.
    if (closing_) return;
    closing_ = true;
    link_->DiscardInput();
    try {
        if (whileClosing_) whileClosing_();
    } catch (...) {
        // A throwing hook still drops the link. Were closing_ left true, a later SetOpen(false) on
        // a new link would return early.
        link_.reset();
        closing_ = false;
        throw;
    }
    link_.reset();
    closing_ = false;
}

void RoutedComPort::SetWhileClosing(std::function<void()> handler) {
    whileClosing_ = handler;
    serial_.SetWhileClosing(std::move(handler));
}

void RoutedComPort::Release() {
    link_.reset();
    serial_.Release();
}

void RoutedComPort::SetComNumber(int number) {
    if (!Open()) comNumber_ = number;
}

// While a link is open, a new baud rate is ignored without an error.
void RoutedComPort::SetBaud(int baud) {
    if (!link_) serial_.SetBaud(baud);
}

void RoutedComPort::SetParity(Parity parity) {
    if (!link_) serial_.SetParity(parity);
}

void RoutedComPort::SetDataBits(int dataBits) {
    if (!link_) serial_.SetDataBits(dataBits);
}

void RoutedComPort::PutBlock(const std::uint8_t* data, std::size_t length) {
    if (link_) {
        link_->Send(data, length);
    } else {
        serial_.PutBlock(data, length);
    }
}

bool RoutedComPort::CharReady() {
    return link_ ? link_->ByteReady() : serial_.CharReady();
}

std::uint8_t RoutedComPort::GetChar() {
    return link_ ? link_->TakeByte() : serial_.GetChar();
}

bool RoutedComPort::WaitForChar(std::chrono::milliseconds timeout) {
    return link_ ? link_->WaitForByte(timeout) : serial_.WaitForChar(timeout);
}

}  // namespace vr52
