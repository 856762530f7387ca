#include "port/port_errors.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include "port/port_access.h"
#include "texts/port_error_texts.h"
#include "texts/texts.h"

namespace vr52 {

EComPortError OpenError(int error, const std::string& device, int accessError,
                        const DeviceGroupAccess& group) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
            return {ComPortErrorKind::NoSuchPort, kNoSuchPortMessage};
        case EBUSY:
            return PortBusyError();
        case EACCES:
        case EPERM:
        case EROFS:
            if (accessError == 0) return PortBusyError();
            if (accessError == ENOENT || accessError == ENOTDIR) {
                // Gone between the attempt and our look: it does not exist now.
                return {ComPortErrorKind::NoSuchPort, kNoSuchPortMessage};
            }
            if (accessError == EACCES || accessError == EPERM || accessError == EROFS) {
                return {ComPortErrorKind::AccessRefused,
                        AccessRefusedMessage(device, std::strerror(accessError), group)};
            }
            return {ComPortErrorKind::CannotOpen,
                    CannotOpenText(device, std::strerror(accessError))};
        default:
            return {ComPortErrorKind::CannotOpen, CannotOpenText(device, std::strerror(error))};
    }
}

EComPortError DeviceHeldError(const std::string& device,
                              const std::optional<DeviceHolder>& holder) {
    return {ComPortErrorKind::PortBusy, kPortBusyMessage,
            holder ? DeviceHeldByText(device, holder->pid, holder->program)
                   : DeviceHeldUnseenText(device)};
}

EComPortError PortBusyError(const std::string& lockFile, bool ownerEnded) {
    if (lockFile.empty() || !ownerEnded) return {ComPortErrorKind::PortBusy, kPortBusyMessage};
    return {ComPortErrorKind::StaleLock, StaleLockText(lockFile)};
}

EComPortError LockInTheWayError(const std::string& lockFile, const std::string& what,
                                bool notALockFile) {
    return {ComPortErrorKind::PortBusy, kPortBusyMessage,
            LockInTheWayText(lockFile, what, notALockFile)};
}

EComPortError InterruptedError(int signal) {
    switch (signal) {
        case SIGHUP:
            return {ComPortErrorKind::Interrupted, InterruptedText("SIGHUP")};
        case SIGINT:
            return {ComPortErrorKind::Interrupted, InterruptedText("SIGINT")};
        case SIGTERM:
            return {ComPortErrorKind::Interrupted, InterruptedText("SIGTERM")};
        default:
            return {ComPortErrorKind::Interrupted,
                    InterruptedText("signal " + std::to_string(signal))};
    }
}

EComPortError SetupError(const std::string& device, const std::string& systemReason) {
    return {ComPortErrorKind::CannotOpen, LineFailureText(device, systemReason)};
}

EComPortError LineError(int error, const std::string& device) {
    // The end of a line: a pseudo-terminal whose other side closed, an adapter pulled out.
    if (error == EIO || error == ENXIO || error == ENODEV || error == EPIPE) {
        return HangUpError(device);
    }
    return {ComPortErrorKind::LineFailed, LineFailureText(device, std::strerror(error))};
}

EComPortError HangUpError(const std::string& device) {
    return {ComPortErrorKind::HungUp, LineLostText(device)};
}

}  // namespace vr52
