#include "texts/rs485_texts.h"

#include "texts/port_error_texts.h"

namespace vr52 {

namespace {

constexpr char kNoNeedText[] =
    "adapters that switch direction by themselves need no --rs485 (nor the word rs485 in the "
    "port's assignment)";

}  // namespace

std::string NoRs485ModeMessage(const std::string& device, const std::string& reason) {
    return CannotOpenText(device, "no RS-485 mode (" + reason + ")");
}

std::string NoRs485ModeText(const std::string& device, const std::string& reason) {
    return device + " has no RS-485 mode (" + reason + "): " + kNoNeedText;
}

std::string Rs485SettingsRefusedText(const std::string& device, const std::string& reason) {
    return device + " refuses the RS-485 mode as asked (" + reason + "): " + kNoNeedText;
}

std::string LinkNoRs485Text(const std::string& link) {
    return link +
           ": a network link has no RS-485 mode: its gateway switches the direction itself; drop "
           "--rs485 (or the word rs485 of the port's assignment)";
}

std::string NoRs485DelaysText(const std::string& device) {
    return device +
           ": Windows has no delays for RTS around sending (only RTS on while sending); leave "
           "--rs485-delays at 0,0";
}

}  // namespace vr52
