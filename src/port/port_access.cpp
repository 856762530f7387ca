#include "port/port_access.h"

#include "texts/port_error_texts.h"

namespace vr52 {

std::string DeviceGroup(const std::string& device) {
    return DeviceGroupAccessOf(device).name;
}

std::string AccessRefusedMessage(const std::string& device, const std::string& reason,
                                 const DeviceGroupAccess& group) {
    switch (group.advice) {
        case GroupAdvice::Join:
            return AccessRefusedJoinText(device, reason, group.name);
        case GroupAdvice::LogInAgain:
            return AccessRefusedLogInText(device, reason, group.name);
        case GroupAdvice::None:
            break;
    }
    return AccessRefusedText(device, reason);
}

}  // namespace vr52
