#include "texts/port_error_texts.h"

#include "texts/texts.h"

namespace vr52 {

// Built by appending: GCC 12 warns falsely (-Wrestrict) on literal + std::string at -O3.

std::string AccessRefusedText(const std::string& device, const std::string& reason) {
    std::string text = "access to ";
    text += device;
    text += " refused: ";
    text += reason;
    text += "; this user may not open the port";
    return text;
}

std::string AccessRefusedJoinText(const std::string& device, const std::string& reason,
                                  const std::string& group) {
    std::string text = AccessRefusedText(device, reason);
    text += ": add the user to the ";
    text += group;
    text += " group (sudo usermod -aG ";
    text += group;
    text += " $USER) and log in again";
    return text;
}

std::string AccessRefusedLogInText(const std::string& device, const std::string& reason,
                                   const std::string& group) {
    std::string text = AccessRefusedText(device, reason);
    text += ": the user was added to the ";
    text += group;
    text += " group after this session began; log in again";
    return text;
}

std::string CannotOpenText(const std::string& device, const std::string& reason) {
    std::string text = "cannot open ";
    text += device;
    text += ": ";
    text += reason;
    return text;
}

std::string StaleLockText(const std::string& lockFile) {
    std::string text = "the lock file ";
    text += lockFile;
    text +=
        " was left by a program that has ended and this user may not remove it; to free "
        "the port, remove it (sudo rm ";
    text += lockFile;
    text += ") and read again";
    return text;
}

std::string LockInTheWayText(const std::string& lockFile, const std::string& what,
                             bool notALockFile) {
    std::string text = kPortBusyMessage;
    text += ": the lock file ";
    text += lockFile;
    text += ' ';
    text += what;
    if (notALockFile) {
        text +=
            ", not a lock file; it is left alone, and the port stays closed until it is "
            "removed";
    }
    return text;
}

std::string InterruptedText(const std::string& signalName) {
    std::string text = "interrupted by ";
    text += signalName;
    return text;
}

std::string LineLostText(const std::string& device) {
    std::string text = "the line ";
    text += device;
    text += " was lost (hang-up)";
    return text;
}

std::string LineFailureText(const std::string& device, const std::string& reason) {
    std::string text = device;
    text += ": ";
    text += reason;
    return text;
}

}  // namespace vr52
