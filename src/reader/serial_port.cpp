#include "reader/serial_port.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <algorithm>
#include <limits>

#include "reader/port_errors.h"
#include "reader/port_names.h"

namespace vr52 {
namespace {

// The line of the meter: 19200 8N1 without flow control.
constexpr int kDefaultBaud = 19200;

QSerialPort::Parity QtParity(Parity parity) {
    switch (parity) {
        case Parity::pNone:
            return QSerialPort::NoParity;
        case Parity::pOdd:
            return QSerialPort::OddParity;
        case Parity::pEven:
            return QSerialPort::EvenParity;
        case Parity::pMark:
            return QSerialPort::MarkParity;
        case Parity::pSpace:
            return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

}  // namespace

ApdComPort::ApdComPort() : ApdComPort(PortDeviceName) {}

ApdComPort::ApdComPort(DeviceNamer namer)
    : namer_(std::move(namer)), port_(std::make_unique<QSerialPort>()) {}

ApdComPort::~ApdComPort() {
    if (open_) port_->close();
}

void ApdComPort::SetOpen(bool open) {
    if (open && !open_) Opening();
    if (!open && open_ && !closing_) Closing();
}

void ApdComPort::Opening() {
    device_ = namer_(comNumber_);
    port_->setPortName(QString::fromStdString(device_));
    // Set before opening, so that the line is right from the first moment.
    port_->setBaudRate(kDefaultBaud);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    // Opens exclusively: Qt takes the device's lock file and sets TIOCEXCL.
    if (!port_->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = port_->error();
        const std::string reason = port_->errorString().toStdString();
        port_->clearError();
        throw OpenError(error, device_, reason, DeviceAccessError(device_), DeviceGroup(device_));
    }
    // A device without modem lines (a pseudo-terminal, some adapters) refuses these: the
    // meter does not need them, so that is no failure.
    port_->setDataTerminalReady(true);
    port_->setRequestToSend(true);
    port_->clearError();
    // A new opening starts with an empty input buffer, whatever the driver kept.
    port_->clear(QSerialPort::AllDirections);
    port_->clearError();
    open_ = true;
}

void ApdComPort::Closing() {
    closing_ = true;
    port_->clear(QSerialPort::AllDirections);
    // Pending events run while Open() is still true: a read started from one of them finds
    // the port in use and ends at once.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
    port_->close();
    port_->clearError();
    open_ = false;
    closing_ = false;
}

void ApdComPort::SetComNumber(int number) {
    if (!open_) comNumber_ = number;
}

void ApdComPort::SetBaud(int baud) {
    if (!open_ || port_->baudRate() == baud) return;
    if (!port_->setBaudRate(baud)) ThrowLineError();
}

void ApdComPort::SetParity(Parity parity) {
    if (!open_ || port_->parity() == QtParity(parity)) return;
    if (!port_->setParity(QtParity(parity))) ThrowLineError();
}

void ApdComPort::SetDataBits(int dataBits) {
    const auto bits = static_cast<QSerialPort::DataBits>(dataBits);
    if (!open_ || port_->dataBits() == bits) return;
    if (!port_->setDataBits(bits)) ThrowLineError();
}

void ApdComPort::PutBlock(const std::uint8_t* data, std::size_t length) {
    const auto size = static_cast<qint64>(length);
    if (port_->write(reinterpret_cast<const char*>(data), size) != size) ThrowLineError();
    // Hands the bytes to the driver without waiting for them to leave; what the driver
    // cannot take yet goes out on the next wait.
    port_->flush();
    if (port_->error() != QSerialPort::NoError) ThrowLineError();
}

bool ApdComPort::CharReady() {
    return port_->bytesAvailable() > 0 || Take(0);
}

std::uint8_t ApdComPort::GetChar() {
    char byte = 0;
    if (!port_->getChar(&byte)) ThrowLineError();
    return static_cast<std::uint8_t>(byte);
}

bool ApdComPort::WaitForChar(std::chrono::milliseconds timeout) {
    if (port_->bytesAvailable() > 0) return true;
    const auto limited = std::clamp<std::chrono::milliseconds::rep>(
        timeout.count(), 0, std::numeric_limits<int>::max());
    return Take(static_cast<int>(limited));
}

bool ApdComPort::Take(int timeoutMs) {
    // Blocks in poll(2) until the driver has bytes or the time is up.
    if (port_->waitForReadyRead(timeoutMs)) return port_->bytesAvailable() > 0;
    const QSerialPort::SerialPortError error = port_->error();
    if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) ThrowLineError();
    port_->clearError();
    return port_->bytesAvailable() > 0;
}

void ApdComPort::ThrowLineError() {
    const QSerialPort::SerialPortError error = port_->error();
    const std::string reason = port_->errorString().toStdString();
    port_->clearError();
    throw LineError(error, device_, reason);
}

}  // namespace vr52
