#include "ui/event_handler.h"

#include <exception>

#include "protocol/errors.h"
#include "ui/message_boxes.h"

namespace vr52 {

void RunEventHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        // vr52::Exception and the standard library's errors alike, a NUL in the message kept.
        ShowErrorBox(ErrorMessage(error));
    }
}

}  // namespace vr52
