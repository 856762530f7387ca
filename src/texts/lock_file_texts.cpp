#include "texts/lock_file_texts.h"

#include "texts/port_error_texts.h"

namespace vr52 {

// Built by appending: GCC 12 warns falsely (-Wrestrict) on literal + std::string at -O3.

std::string LockTooLargeText(std::int64_t bytes) {
    std::string text = "is a file of ";
    text += std::to_string(bytes);
    text += " bytes, too large for a lock file";
    return text;
}

std::string LockCannotBeLookedAtText(const std::string& why) {
    std::string text = "cannot be looked at: ";
    text += why;
    return text;
}

std::string LockCannotBeReadText(const std::string& why) {
    std::string text = "cannot be read: ";
    text += why;
    return text;
}

std::string LockHeldOnHostText(long pid, const std::string& program, const std::string& host) {
    std::string text = "is held by ";
    text += ProcessText(pid, program);
    text += " on ";
    text += ForeignWordText(host);
    return text;
}

std::string LockHeldByRunningText(long pid, const std::string& program) {
    std::string text = "is held by ";
    text += ProcessText(pid, program);
    text += ", which is running";
    return text;
}

std::string LockLeftByEndedText(const std::string& pid) {
    std::string text = "was left by process ";
    text += pid;
    text += ", which has ended";
    return text;
}

}  // namespace vr52
