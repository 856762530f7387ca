#pragma once

// Our texts for the RS-485 mode of a port's opening (rs485_mode.h). The window shows the
// message, "cannot open DEVICE: ..."; the command line puts "cannot open DEVICE: " before the
// detail, which says what to do.

#include <string>

namespace vr52 {

// The window's: "cannot open DEVICE: no RS-485 mode (REASON)".
std::string NoRs485ModeMessage(const std::string& device, const std::string& reason);

// "no RS-485 mode (REASON): adapters that switch direction by themselves need no --rs485 (nor
// the word rs485 in the port's assignment)".
std::string NoRs485ModeText(const std::string& reason);

// "the RS-485 mode was not taken as asked (REASON): ...", for a driver that took it otherwise.
std::string Rs485NotAsAskedText(const std::string& reason);
inline constexpr char kRs485RtsRefusedText[] = "it will not raise RTS only while sending";

// For a network link: its gateway switches the direction itself.
inline constexpr char kLinkNoRs485Text[] =
    "a network link has no RS-485 mode: its gateway switches the direction itself; drop --rs485 "
    "(or the word rs485 of the port's assignment)";

// Windows: Win32 has RTS on while sending, without delays around it.
inline constexpr char kNoRs485DelaysText[] =
    "Windows has no delays for RTS around sending, only RTS on while sending; leave "
    "--rs485-delays at 0,0";

}  // namespace vr52
