#include "port/win_com_port.h"
#include "port/windows_text.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <limits>
#include <memory>
#include <vector>

#include "port/port_assignment.h"
#include "port/port_names.h"
#include "port/stop_signals.h"
#include "protocol/line_settings.h"
#include "texts/port_error_texts.h"
#include "texts/rs485_texts.h"
#include "texts/texts.h"

namespace vr52 {
namespace {

// A write of a reply-sized request takes milliseconds at 19200 baud; a driver that has not
// sent it by then is not going to.
constexpr DWORD kWriteBoundMs = 2000;

EComPortError OpeningError(DWORD error, const std::string& device) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_NAME:
            return {
                ComPortErrorKind::NoSuchPort, kNoSuchPortMessage,
                std::string(kNoSuchPortMessage) + ": " + device + ": " + WindowsErrorText(error)};
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            // Another program has the port: Windows opens a COM port for one handle only.
            return {ComPortErrorKind::PortBusy, kPortBusyMessage,
                    std::string(kPortBusyMessage) + ": " + device + ": " + WindowsErrorText(error)};
        default:
            return {ComPortErrorKind::CannotOpen, CannotOpenText(device, WindowsErrorText(error))};
    }
}

// What a wait on the line hears of: a received byte, or a line error.
constexpr DWORD kEventMask = EV_RXCHAR | EV_ERR;

// How long a cancelled operation may take to end; a driver that lets it run on has failed.
constexpr DWORD kCancelBoundMs = 1000;

}  // namespace

// The one overlapped operation under way and what it reads or writes: it lives as long as
// the port, so that the system never writes into memory that has gone.
struct WinComPort::Io {
    OVERLAPPED overlapped{};
    std::uint8_t readBuffer[256]{};
    std::vector<std::uint8_t> writeBuffer;
    DWORD events = 0;
};

long long WinComPort::Finish(unsigned long boundMs, unsigned long& error) {
    OVERLAPPED& overlapped = io_->overlapped;
    DWORD moved = 0;
    // A stop (Ctrl+C, the console closing) ends the wait as time running out would; the
    // caller then sees the stop.
    const HANDLE stop = static_cast<HANDLE>(StopSignalEvent());
    const HANDLE waits[] = {overlapped.hEvent, stop};
    DWORD waited = WaitForMultipleObjects(stop != nullptr ? 2 : 1, waits, FALSE, boundMs);
    if (waited != WAIT_OBJECT_0) {
        // Time is up: the operation is ended, and it has ended before its memory is reused.
        CancelIoEx(handle_, &overlapped);
        SetCommMask(handle_, kEventMask);  // what ends a pending WaitCommEvent
        waited = WaitForSingleObject(overlapped.hEvent, kCancelBoundMs);
        if (waited != WAIT_OBJECT_0) {
            const DWORD failure = waited == WAIT_TIMEOUT ? ERROR_TIMEOUT : GetLastError();
            Close();
            ThrowLineError(failure);
        }
        if (!GetOverlappedResultEx(handle_, &overlapped, &moved, kCancelBoundMs, FALSE)) moved = 0;
        error = ERROR_SUCCESS;
        return moved > 0 ? static_cast<long long>(moved) : -1;
    }
    // The event can come a moment before the operation's result (seen under Wine: "Overlapped
    // I/O incomplete" for a wait that had ended): the result is waited for, within a bound.
    if (!GetOverlappedResultEx(handle_, &overlapped, &moved, kCancelBoundMs, FALSE)) {
        error = GetLastError();
        if (error == WAIT_TIMEOUT) {
            Close();
            ThrowLineError(ERROR_TIMEOUT);
        }
        return -1;
    }
    error = ERROR_SUCCESS;
    return static_cast<long long>(moved);
}

std::string WindowsDevicePath(const std::string& device) {
    if (device.rfind("\\\\", 0) == 0) return device;
    return "\\\\.\\" + device;
}

WinComPort::WinComPort() : WinComPort(PortDeviceName) {}

WinComPort::WinComPort(DeviceNamer namer, std::optional<Rs485Settings> rs485)
    : namer_(std::move(namer)), rs485_(rs485), io_(std::make_unique<Io>()) {}

WinComPort::~WinComPort() {
    Close();
}

void WinComPort::SetOpen(bool open) {
    if (open && !Open()) Opening();
    if (!open && Open()) {
        PurgeComm(handle_, PURGE_RXABORT | PURGE_TXABORT | PURGE_RXCLEAR | PURGE_TXCLEAR);
        Close();
    }
}

void WinComPort::Opening() {
    device_ = namer_(comNumber_);
    input_.clear();
    // A spoilt assignment names no device: it fails as a missing port.
    if (IsUnusableDevice(device_)) {
        throw EComPortError(ComPortErrorKind::NoSuchPort, kNoSuchPortMessage);
    }
    // Before the device is touched: Win32 cannot hold RTS around the sending.
    if (rs485_ && *rs485_ != Rs485Settings{}) {
        throw EComPortError(ComPortErrorKind::CannotOpen,
                            CannotOpenText(device_, kNoRs485DelaysText), kNoRs485DelaysText);
    }
    // No sharing: a second opening, ours or another program's, is refused by the system.
    HANDLE handle =
        CreateFileW(Wide(WindowsDevicePath(device_)).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw OpeningError(GetLastError(), device_);
    handle_ = handle;
    io_->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    static_assert(kLineDataBits == 8 && kLineParity == 'N' && kLineStopBits == 1);
    bool ready = io_->overlapped.hEvent != nullptr && GetCommState(handle, &dcb) != 0;
    if (ready) {
        dcb.BaudRate = kLineBaud;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = rs485_ ? RTS_CONTROL_TOGGLE : RTS_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        ready = SetCommState(handle, &dcb) != 0;
        // A driver without RTS toggle (Wine's, some USB adapters') has no RS-485 mode.
        if (!ready && rs485_) {
            const DWORD error = GetLastError();
            Close();
            throw EComPortError(ComPortErrorKind::CannotOpen,
                                NoRs485ModeMessage(device_, WindowsErrorText(error)),
                                NoRs485ModeText(WindowsErrorText(error)));
        }
    }
    // A read asks only for what the driver holds (ReadWaiting); waits go through
    // WaitCommEvent, so that each has one deadline of ours.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = kWriteBoundMs;
    if (ready) ready = SetCommTimeouts(handle, &timeouts) != 0;
    if (ready) ready = SetCommMask(handle, kEventMask) != 0;
    // A new opening starts with empty buffers, whatever the driver kept.
    if (ready) {
        ready =
            PurgeComm(handle, PURGE_RXABORT | PURGE_TXABORT | PURGE_RXCLEAR | PURGE_TXCLEAR) != 0;
    }
    if (!ready) {
        const DWORD error = GetLastError();
        Close();
        throw EComPortError(ComPortErrorKind::CannotOpen,
                            LineFailureText(device_, WindowsErrorText(error)));
    }
}

void WinComPort::Close() {
    // Closing the handle ends whatever operation is still under way.
    if (handle_ != nullptr) CloseHandle(handle_);
    if (io_->overlapped.hEvent != nullptr) CloseHandle(io_->overlapped.hEvent);
    handle_ = nullptr;
    io_->overlapped.hEvent = nullptr;
}

void WinComPort::SetComNumber(int number) {
    if (!Open()) comNumber_ = number;
}

void WinComPort::SetBaud(int baud) {
    if (handle_ == nullptr) return;
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!GetCommState(handle_, &dcb)) ThrowLineError(GetLastError());
    if (dcb.BaudRate == static_cast<DWORD>(baud)) return;
    dcb.BaudRate = static_cast<DWORD>(baud);
    if (!SetCommState(handle_, &dcb)) ThrowLineError(GetLastError());
}

void WinComPort::SetParity(Parity) {
    // pNone is the only parity there is, and the opening set it.
}

void WinComPort::SetDataBits(int dataBits) {
    if (handle_ == nullptr) return;
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!GetCommState(handle_, &dcb)) ThrowLineError(GetLastError());
    if (dcb.ByteSize == dataBits) return;
    dcb.ByteSize = static_cast<BYTE>(dataBits);
    if (!SetCommState(handle_, &dcb)) ThrowLineError(GetLastError());
}

void WinComPort::Begin() {
    const HANDLE event = io_->overlapped.hEvent;
    io_->overlapped = OVERLAPPED{};
    io_->overlapped.hEvent = event;
    ResetEvent(event);
}

void WinComPort::PutBlock(const std::uint8_t* data, std::size_t length) {
    if (handle_ == nullptr || length == 0) return;
    Begin();
    io_->writeBuffer.assign(data, data + length);
    unsigned long error = ERROR_SUCCESS;
    long long written = 0;
    if (WriteFile(handle_, io_->writeBuffer.data(), static_cast<DWORD>(length), nullptr,
                  &io_->overlapped)) {
        written = Finish(0, error);
    } else if (GetLastError() == ERROR_IO_PENDING) {
        written = Finish(kWriteBoundMs, error);
    } else {
        ThrowLineError(GetLastError());
    }
    if (written != static_cast<long long>(length)) {
        ThrowLineError(error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT);
    }
}

bool WinComPort::CharReady() {
    return !input_.empty() || Take(0);
}

std::uint8_t WinComPort::GetChar() {
    if (input_.empty()) ThrowLineError(ERROR_NO_DATA);
    const std::uint8_t byte = input_.front();
    input_.pop_front();
    return byte;
}

bool WinComPort::WaitForChar(std::chrono::milliseconds timeout) {
    if (!input_.empty()) return true;
    const auto limited = std::clamp<std::chrono::milliseconds::rep>(
        timeout.count(), 0, std::numeric_limits<DWORD>::max() - 1);
    return Take(static_cast<unsigned long>(limited));
}

bool WinComPort::ReadWaiting() {
    // Only what the driver says it holds is asked for, so the read never waits: not every
    // driver returns at once as the read timeouts promise (Wine's waits for a byte).
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle_, &errors, &status)) ThrowLineError(GetLastError());
    if (status.cbInQue == 0) return !input_.empty();
    const DWORD wanted =
        std::min<DWORD>(status.cbInQue, static_cast<DWORD>(sizeof(io_->readBuffer)));
    Begin();
    unsigned long error = ERROR_SUCCESS;
    long long got = 0;
    if (ReadFile(handle_, io_->readBuffer, wanted, nullptr, &io_->overlapped)) {
        got = Finish(0, error);
    } else if (GetLastError() == ERROR_IO_PENDING) {
        got = Finish(kWriteBoundMs, error);
    } else {
        ThrowLineError(GetLastError());
    }
    if (got < 0 && error != ERROR_SUCCESS && error != ERROR_OPERATION_ABORTED) {
        ThrowLineError(error);
    }
    for (long long i = 0; i < got; ++i) input_.push_back(io_->readBuffer[i]);
    return !input_.empty();
}

bool WinComPort::Take(unsigned long timeoutMs) {
    if (handle_ == nullptr) return false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (StopSignal() != 0) ThrowInterrupted();
        if (ReadWaiting()) return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        // One wait for the next received byte, given what is left of one deadline.
        Begin();
        if (WaitCommEvent(handle_, &io_->events, &io_->overlapped)) continue;
        if (GetLastError() != ERROR_IO_PENDING) ThrowLineError(GetLastError());
        // A byte that came before the wait began raises no event: look once more.
        DWORD errors = 0;
        COMSTAT status{};
        const bool queued = ClearCommError(handle_, &errors, &status) && status.cbInQue > 0;
        unsigned long error = ERROR_SUCCESS;
        // Queued bytes: the wait is ended at once and they are read on the next turn.
        Finish(queued ? 0 : static_cast<unsigned long>(left.count()), error);
        if (error != ERROR_SUCCESS && error != ERROR_OPERATION_ABORTED) ThrowLineError(error);
    }
}

void WinComPort::ThrowInterrupted() {
    throw EComPortError(ComPortErrorKind::Interrupted,
                        InterruptedText(StopSignal() == SIGINT ? "SIGINT" : "SIGTERM"));
}

void WinComPort::ThrowLineError(unsigned long error) {
    // The device has gone (an adapter pulled out; under Wine, the other side of the
    // pseudo-terminal closed, seen as "Not ready").
    if (error == ERROR_BAD_COMMAND || error == ERROR_DEVICE_NOT_CONNECTED ||
        error == ERROR_GEN_FAILURE || error == ERROR_NOT_READY || error == ERROR_DEVICE_REMOVED) {
        throw EComPortError(ComPortErrorKind::HungUp, LineLostText(device_));
    }
    throw EComPortError(ComPortErrorKind::LineFailed,
                        LineFailureText(device_, WindowsErrorText(error)));
}

}  // namespace vr52
