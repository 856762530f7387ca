#include "reader/port_errors.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace vr52 {

EComPortError OpenError(QSerialPort::SerialPortError error, const std::string& device,
                        const std::string& systemReason, int accessError,
                        const std::string& group) {
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return {ComPortErrorKind::NoSuchPort, kNoSuchPortMessage};
        case QSerialPort::PermissionError:
            if (accessError == 0) return PortBusyError();
            if (accessError == ENOENT || accessError == ENOTDIR) {
                // Gone between Qt's attempt and our look: it does not exist now.
                return {ComPortErrorKind::NoSuchPort, kNoSuchPortMessage};
            }
            if (accessError == EACCES || accessError == EPERM || accessError == EROFS) {
                // Serial devices belong to a group (dialout on Debian and Ubuntu) whose
                // members may open them; root as owner group says nothing useful.
                const std::string usual =
                    group.empty() || group == "root" ? std::string("dialout") : group;
                return {ComPortErrorKind::AccessRefused,
                        "access to " + device + " refused: " + std::strerror(accessError) +
                            "; this user may not open the port: add the user to the " + usual +
                            " group (sudo usermod -aG " + usual + " $USER) and log in again"};
            }
            return {ComPortErrorKind::Other,
                    "cannot open " + device + ": " + std::strerror(accessError)};
        default:
            return {ComPortErrorKind::Other, "cannot open " + device + ": " + systemReason};
    }
}

EComPortError PortBusyError(const std::string& lockFile, bool ownerEnded) {
    if (lockFile.empty() || !ownerEnded) return {ComPortErrorKind::PortBusy, kPortBusyMessage};
    return {ComPortErrorKind::StaleLock,
            "the lock file " + lockFile +
                " was left by a program that has ended and this user may not remove it; to "
                "free the port, remove it (sudo rm " +
                lockFile + ") and read again"};
}

EComPortError InterruptedError(int signal) {
    std::string name;
    switch (signal) {
#ifndef _WIN32
        case SIGHUP:
            name = "SIGHUP";
            break;
#endif
        case SIGINT:
            name = "SIGINT";
            break;
        case SIGTERM:
            name = "SIGTERM";
            break;
        default:
            name = "signal " + std::to_string(signal);
            break;
    }
    return {ComPortErrorKind::Interrupted, "interrupted by " + name};
}

EComPortError LineError(QSerialPort::SerialPortError error, const std::string& device,
                        const std::string& systemReason) {
    // Qt reports the end of a line (a pseudo-terminal whose other side closed, an adapter
    // pulled out) as a read or resource error.
    if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError) {
        return {ComPortErrorKind::HungUp, "the line " + device + " was lost (hang-up)"};
    }
    return {ComPortErrorKind::Other, device + ": " + systemReason};
}

}  // namespace vr52
