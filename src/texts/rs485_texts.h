#pragma once

// Our texts for the RS-485 mode of a port's opening (rs485_mode.h). Each names the device and
// what to do.

#include <string>

namespace vr52 {

// The window's: "cannot open DEVICE: no RS-485 mode (REASON)".
std::string NoRs485ModeMessage(const std::string& device, const std::string& reason);

// The command line's: "DEVICE has no RS-485 mode (REASON): adapters that switch direction by
// themselves need no --rs485 (nor the word rs485 in the port's assignment)".
std::string NoRs485ModeText(const std::string& device, const std::string& reason);

// "DEVICE refuses the RS-485 mode as asked (REASON): ...", for a driver that took the mode
// otherwise than asked.
std::string Rs485SettingsRefusedText(const std::string& device, const std::string& reason);
inline constexpr char kRs485RtsRefusedText[] = "it will not raise RTS only while sending";

// "LINK: a network link has no RS-485 mode: its gateway switches the direction itself; drop
// --rs485 (or the word rs485 of the port's assignment)".
std::string LinkNoRs485Text(const std::string& link);

// Windows: "DEVICE: Windows has no delays for RTS around sending; leave --rs485-delays at
// 0,0".
std::string NoRs485DelaysText(const std::string& device);

}  // namespace vr52
