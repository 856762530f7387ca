#include "reader/port_errors.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vr52 {

EComPortError OpenError(QSerialPort::SerialPortError error, const std::string& device,
                        const std::string& systemReason, int accessError) {
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return {ComPortErrorKind::NoSuchPort, kNoSuchPortMessage};
        case QSerialPort::PermissionError:
            if (accessError == 0) return {ComPortErrorKind::PortBusy, kPortBusyMessage};
            if (accessError == ENOENT || accessError == ENOTDIR) {
                // Gone between Qt's attempt and our look: it does not exist now.
                return {ComPortErrorKind::NoSuchPort, kNoSuchPortMessage};
            }
            if (accessError == EACCES || accessError == EPERM || accessError == EROFS) {
                return {ComPortErrorKind::AccessRefused,
                        "access to " + device + " refused: " + std::strerror(accessError) +
                            "; the user is usually not allowed to use serial ports: add the user "
                            "to the group that owns " +
                            device + " (dialout on most Linux systems) and log in again"};
            }
            return {ComPortErrorKind::Other,
                    "cannot open " + device + ": " + std::strerror(accessError)};
        default:
            return {ComPortErrorKind::Other, "cannot open " + device + ": " + systemReason};
    }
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

int DeviceAccessError(const std::string& device) {
#ifdef _WIN32
    (void)device;
    return 0;
#else
    return ::access(device.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
#endif
}

}  // namespace vr52
