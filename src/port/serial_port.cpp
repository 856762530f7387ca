#include "port/serial_port.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>

#include "port/device_holders.h"
#include "port/device_lock.h"
#include "port/device_path.h"
#include "port/lock_file.h"
#include "port/port_access.h"
#include "port/port_assignment.h"
#include "port/port_errors.h"
#include "port/stop_signals.h"
#include "protocol/line_settings.h"

namespace vr52 {

ApdComPort::ApdComPort() : ApdComPort(AssignedPortDevice) {}

ApdComPort::ApdComPort(DeviceNamer namer)
    : namer_(std::move(namer)), port_(std::make_unique<QSerialPort>()) {
    port_->setReadBufferSize(static_cast<qint64>(kInputBufferBytes));
}

ApdComPort::~ApdComPort() {
    Release();
}

void ApdComPort::Release() {
    if (open_) port_->close();
    open_ = false;
}

void ApdComPort::SetOpen(bool open) {
    if (open && !open_) Opening();
    if (!open && open_ && !closing_) Closing();
}

void ApdComPort::Opening() {
    device_ = namer_(comNumber_);
    // Whatever the system would say of it (a folder closed to this user refuses access).
    if (IsUnusableDevice(device_)) {
        throw OpenError(QSerialPort::DeviceNotFoundError, device_, {}, ENOENT);
    }
    // One adapter, one lock file and one look for other holders, whatever name reached it.
    const std::string real = RealDevicePath(device_);
    // A device that is not there is told so before Qt takes its lock file for the attempt: a
    // second program trying the same missing device meanwhile would find that lock and take
    // the device for held.
    if (const int missing = DeviceAccessError(real); missing == ENOENT || missing == ENOTDIR) {
        throw OpenError(QSerialPort::DeviceNotFoundError, device_, {}, missing);
    }
    // Looked at before the opening, which would change the line's settings under the holder.
    if (const std::optional<DeviceHolder> holder = OtherHolderOfDevice(real)) {
        throw DeviceHeldError(device_, holder);
    }
    port_->setPortName(QString::fromStdString(real));
    // Set before opening, so that the line is right from the first moment.
    // The settings below are Qt's names for the meter's line.
    static_assert(kLineDataBits == 8 && kLineParity == 'N' && kLineStopBits == 1);
    port_->setBaudRate(kLineBaud);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    // Qt takes the device's lock file and sets TIOCEXCL.
    OpenDevice(real);
    // Root passes TIOCEXCL, and a program without a lock file passes the lock file.
    if (!LockOpenDevice(port_->handle())) {
        port_->close();
        port_->clearError();
        // Seen above unless it came since or is not ours to see.
        throw DeviceHeldError(device_, OtherHolderOfDevice(real));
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

namespace {

// Throws the error for a lock file that keeps the port closed; returns when there is none.
void RefuseLockInTheWay(const std::string& lockFile, const LockFileLook& look) {
    switch (look.state) {
        case LockFileState::Absent:
        case LockFileState::Removed:
            return;
        case LockFileState::CannotRemove:
            throw PortBusyError(lockFile, true);
        case LockFileState::OwnerAlive:
            throw LockInTheWayError(lockFile, look.what, false);
        case LockFileState::NotALockFile:
            throw LockInTheWayError(lockFile, look.what, true);
    }
}

}  // namespace

void ApdComPort::OpenDevice(const std::string& real) {
    // Qt reads a lock file in its way through links and waits on whatever it finds there (a
    // FIFO holds it for ever), opens it for writing to remove it, and takes an old lock of the
    // UUCP form (the pid alone) for stale even while its owner runs. So what stands at the
    // lock file's name is judged here first, and Qt meets only a free name. (Only something
    // planted in the moment between this look and Qt's own escapes it: Qt SerialPort cannot
    // open a device without its lock file.)
    const std::string lockFile = SerialLockFilePath(real);
    RefuseLockInTheWay(lockFile, LookAtLockFile(lockFile));
    bool opened = port_->open(QIODevice::ReadWrite);
    // Qt reports a lock file in the way as a permission error; so are a refused access, which
    // access(2) tells apart, and another opening's exclusive mode (TIOCEXCL). A lock file that
    // came since the look is judged as the first.
    if (!opened && port_->error() == QSerialPort::PermissionError && DeviceAccessError(real) == 0) {
        port_->clearError();
        const LockFileLook look = LookAtLockFile(lockFile);
        RefuseLockInTheWay(lockFile, look);
        if (look.state == LockFileState::Removed) opened = port_->open(QIODevice::ReadWrite);
        if (!opened && (look.state == LockFileState::Absent ||
                        port_->error() == QSerialPort::PermissionError)) {
            port_->clearError();
            throw DeviceHeldError(device_, OtherHolderOfDevice(real));
        }
    }
    if (opened) return;
    const QSerialPort::SerialPortError error = port_->error();
    const std::string reason = port_->errorString().toStdString();
    port_->clearError();
    throw OpenError(error, device_, reason, DeviceAccessError(device_),
                    DeviceGroupAccessOf(device_));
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
    if (!port_->setBaudRate(baud)) ThrowSetupError();
}

void ApdComPort::SetParity(Parity) {
    // pNone is the only parity there is.
    if (!open_ || port_->parity() == QSerialPort::NoParity) return;
    if (!port_->setParity(QSerialPort::NoParity)) ThrowSetupError();
}

void ApdComPort::SetDataBits(int dataBits) {
    const auto bits = static_cast<QSerialPort::DataBits>(dataBits);
    if (!open_ || port_->dataBits() == bits) return;
    if (!port_->setDataBits(bits)) ThrowSetupError();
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

void ApdComPort::ThrowLineError() {
    const QSerialPort::SerialPortError error = port_->error();
    const std::string reason = port_->errorString().toStdString();
    port_->clearError();
    throw LineError(error, device_, reason);
}

void ApdComPort::ThrowSetupError() {
    const std::string reason = port_->errorString().toStdString();
    port_->clearError();
    throw SetupError(device_, reason);
}

void ApdComPort::ThrowHangUp() {
    port_->clearError();
    throw LineError(QSerialPort::ResourceError, device_, "hang-up");
}

}  // namespace vr52
