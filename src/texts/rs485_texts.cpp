/*
 * Wraps a caller's reason in fixed RS-485 wording; both detail texts end in one shared hint, which
 * the device message omits.
 */
#include "texts/rs485_texts.h"

#include "texts/port_error_texts.h"

namespace vr52 {

namespace {

// Follows a colon in both uses, hence the lower-case start.
constexpr char kNoNeedText[] =
    "adapters that switch direction by themselves need no --rs485 (nor the word rs485 in the "
    "port's assignment)";

}  // namespace

// An empty reason still leaves its parentheses: "no RS-485 mode ()".
std::string NoRs485ModeMessage(const std::string& device, const std::string& reason) {
    return CannotOpenText(device, "no RS-485 mode (" + reason + ")");
}

std::string NoRs485ModeText(const std::string& reason) {
    return "no RS-485 mode (" + reason + "): " + kNoNeedText;
}

std::string Rs485NotAsAskedText(const std::string& reason) {
    return "the RS-485 mode was not taken as asked (" + reason + "): " + kNoNeedText;
}

}  // namespace vr52
