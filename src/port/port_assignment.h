#pragma once

// Which device the window's COM-1 to COM-4 open, from the environment, the user's assignment
// file, the system's, or the rule of port_names.h, in that order. The files are INI files:
//
//   [ports]
//   COM1=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0
//   COM2=tcp://10.0.0.5:4001
//   COM3=/dev/ttyUSB2,echo
//
// A device is a path, or a network link (link_address.h), whose form alone is checked. The
// word "echo" after it (a path that holds a comma is written in quotes) says that its adapter
// hears its own requests, as two-wire RS-485 adapters do; the word "rs485" that its openings
// switch the kernel's RS-485 mode on (rs485_mode.h, with no delays), for a UART that does not
// switch the direction itself. Either word may come first; VR52_COM<n> may end in them too.
// How the bytes of a file are read, and written back, is port_assignment_format.h's.
//
// the user's $XDG_CONFIG_HOME/vr52/ports.ini (~/.config by default), the system's the first
// vr52/ports.ini in $XDG_CONFIG_DIRS (/etc/xdg by default); on Windows %APPDATA%\vr52\ports.ini
// and %PROGRAMDATA%\vr52\ports.ini, where a device is COM<n>. They are read at every lookup,
// so that an assignment made while the window runs counts at the next opening.
//
// A broken file never stops a program: a COM-n that it spoils names no device (an empty one),
// which the ports refuse to open as a missing port, and its problem says why.

#include <chrono>
#include <optional>
#include <string>

#include "port/rs485_mode.h"

namespace vr52 {

enum class PortSource {
    Environment,  // VR52_COM<n>
    UserFile,
    SystemFile,
    Default,  // /dev/ttyUSB<n-1>
};

// "environment", "user file", "system file", "default".
const char* PortSourceText(PortSource source);

struct PortAssignment {
    std::string device;  // what the port opens; "" when the entry cannot be used (`problem`)
    bool echo = false;   // its adapter sends back every request before the reply
    PortSource source = PortSource::Default;
    std::string file;     // the file that decided; "" for the environment and the default
    std::string problem;  // "" or why the entry is of no use ("no such device", ...)
    bool rs485 = false;   // its openings switch the RS-485 mode on
};

// Where COM-`number` (1 to 4) leads, and why.
PortAssignment AssignedPort(int number);

// AssignedPort(number).device: the port's device namer.
std::string AssignedPortDevice(int number);

// AssignedPort(number).echo: whether a read through the port finds its request before the
// reply.
bool AssignedPortEchoes(int number);

// The RS-485 mode that an opening of the port asks for: the default settings when its
// assignment has the word rs485, else none. The port's RS-485 lookup.
std::optional<Rs485Settings> AssignedPortRs485(int number);

// Whether `device` is there now, as the system names it (a path, a COM port), looked at
// without opening it: what "no such device" in an entry says.
bool PortDeviceThere(const std::string& device);

// Whether `device` is what a spoilt entry names: the port fails to open it as a missing port.
bool IsUnusableDevice(const std::string& device);

// What stands in a port's place when its entry cannot be used: "user file FILE: PROBLEM".
std::string UnusableEntryDescription(const PortAssignment& assignment);

// One assignment file as found.
struct AssignmentFile {
    std::string path;  // "" for the system file when no folder of XDG_CONFIG_DIRS has one
    bool exists = false;
    std::string problem;  // "" or why it cannot be read whole
};
AssignmentFile UserAssignmentFile();
AssignmentFile SystemAssignmentFile();

// How long a change waits for another one to the same file to end: far longer than one takes.
inline constexpr std::chrono::milliseconds kAssignmentLockWait{10000};

// Writes COM-`number` = `device` (with the echo word when `echo`, the rs485 word when `rs485`)
// into the user's file, or removes it (`device` empty); "" when done, else why not. A file
// that cannot be read whole, or has a fault, is left as it is, so that an assignment never
// loses what the user wrote there; so is one that the change would make unreadable (over
// 64 KiB). Changes at the same time follow each other under a lock, waited for up to
// `lockWait`.
std::string WriteUserAssignment(int number, const std::string& device, bool echo = false,
                                bool rs485 = false,
                                std::chrono::milliseconds lockWait = kAssignmentLockWait);

}  // namespace vr52
