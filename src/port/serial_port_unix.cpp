#include <poll.h>

#include <QSerialPort>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include "port/port_errors.h"
#include "port/serial_port.h"
#include "port/stop_signals.h"

namespace vr52 {

// One poll(2) for the line and the stop signals' pipe: a stop ends the wait at once.
bool ApdComPort::Take(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int stopFd = StopSignalFd();
    while (true) {
        if (StopSignal() != 0) throw InterruptedError(StopSignal());
        // One poll for the line and the stop signals, given what is left of one deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const auto leftMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(
            0, std::min<std::chrono::milliseconds::rep>(left.count(),
                                                        std::numeric_limits<int>::max())));
        // Bytes that the driver could not take at once go out while we wait.
        const auto lineEvents =
            static_cast<short>(POLLIN | (port_->bytesToWrite() > 0 ? POLLOUT : 0));
        pollfd waits[] = {{static_cast<int>(port_->handle()), lineEvents, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(waits, stopFd >= 0 ? 2 : 1, leftMs);
        if (ready < 0) {
            if (errno == EINTR) continue;  // a signal: the loop's start looks which
            throw LineError(QSerialPort::UnknownError, device_, std::strerror(errno));
        }
        if (ready == 0) return port_->bytesAvailable() > 0;  // time is up
        const short line = waits[0].revents;
        if (line == 0) continue;  // the stop signal's pipe
        // Qt reads (and writes what waits) once it finds the descriptor ready itself.
        port_->waitForReadyRead(0);
        if (port_->bytesAvailable() > 0) return true;
        const QSerialPort::SerialPortError error = port_->error();
        if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
            ThrowLineError();
        }
        port_->clearError();
        // A hang-up without bytes is no reason for Qt to read, and would wake every poll.
        if ((line & (POLLHUP | POLLERR | POLLNVAL)) != 0) ThrowHangUp();
        if (leftMs == 0) return port_->bytesAvailable() > 0;
    }
}

}  // namespace vr52
