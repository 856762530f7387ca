#pragma once

// Our own texts for a port that cannot be opened or fails on the line. Each names the device
// and, where one can act on it, what to do.

#include <cstddef>
#include <string>
#include <string_view>

namespace vr52 {

// "access to DEVICE refused: REASON; this user may not open the port", where joining the
// device's group would not help.
std::string AccessRefusedText(const std::string& device, const std::string& reason);

// The same, then ": add the user to the GROUP group (sudo usermod -aG GROUP $USER) and log in
// again", where the device's group grants reading and writing and the user is not in it.
std::string AccessRefusedJoinText(const std::string& device, const std::string& reason,
                                  const std::string& group);

// The same, then ": the user was added to the GROUP group after this session began; log in
// again", where the session still lacks a group that the user is in now.
std::string AccessRefusedLogInText(const std::string& device, const std::string& reason,
                                   const std::string& group);

// "cannot open DEVICE: REASON".
std::string CannotOpenText(const std::string& device, const std::string& reason);

// A lock file left by a program that has ended, which this user may not remove.
std::string StaleLockText(const std::string& lockFile);

// "process PID (PROGRAM)", or "process PID" when PROGRAM is empty. PROGRAM is the other
// process's own word, shown as ForeignWordText makes it.
std::string ProcessText(long pid, const std::string& program);

// "ie_Open - device already open: DEVICE is held by process PID (PROGRAM)", for a device that
// another process has open.
std::string DeviceHeldByText(const std::string& device, long pid, const std::string& program);

// "ie_Open - device already open: DEVICE is held by another program", when the holder refused
// the opening (the device's exclusive mode, its advisory lock) but cannot be seen: a process
// of another user, which this user may not look into.
std::string DeviceHeldUnseenText(const std::string& device);

// A word that another process wrote (a program's name, a host in a lock file) as our messages
// may show it: at most kForeignWordBytes bytes of it, cut at a whole character and ended with
// "..." where it was longer; each control character (C0, DEL, C1, the line and paragraph
// separators, the marks that reorder text from right to left) and each byte that is no part
// of a valid UTF-8 character as '?'. So a terminal never runs an escape sequence of theirs, a
// log line stays one line, and our own words around theirs read as written.
inline constexpr std::size_t kForeignWordBytes = 64;
std::string ForeignWordText(std::string_view word);

// "ie_Open - device already open: the lock file LOCKFILE WHAT", for a lock file that keeps the
// port closed: WHAT is "is held by process 1234 (minicom), which is running", "is a FIFO", ...
// `notALockFile`: what stands there is no lock file; it is left alone and said so.
std::string LockInTheWayText(const std::string& lockFile, const std::string& what,
                             bool notALockFile);

// "interrupted by SIGTERM".
std::string InterruptedText(const std::string& signalName);

// "the line DEVICE was lost (hang-up)".
std::string LineLostText(const std::string& device);

// "DEVICE: REASON" for any other failure on an open line.
std::string LineFailureText(const std::string& device, const std::string& reason);

// A network link (link_address.h, network_link.h). The window keeps its fixed texts; these
// are the command line's, each naming the link as it was given.

// Why a link's text is none that can be used.
inline constexpr char kLinkUnknownSchemeText[] = "unknown kind of link";
inline constexpr char kLinkNoHostText[] = "no host before the port";
inline constexpr char kLinkBadHostText[] =
    "the host is no host name or IPv4 address (an IPv6 address goes in brackets: [::1])";
inline constexpr char kLinkBadIpv4Text[] =
    "the host is no IPv4 address (four numbers 0 to 255, without leading zeros)";
inline constexpr char kLinkNumericHostText[] =
    "the host is a number that the system would read as some IPv4 address; an IPv4 address is "
    "four decimal numbers 0 to 255";
inline constexpr char kLinkBadIpv6Text[] = "the host in brackets is no IPv6 address";
inline constexpr char kLinkNoPortText[] = "no port after the host (HOST:PORT)";
inline constexpr char kLinkBadPortText[] = "the port is no number from 1 to 65535";
inline constexpr char kLinkTextAfterPortText[] = "something stands after the port";

// "LINK: PROBLEM; a link is tcp://HOST:PORT or modbus-tcp://HOST:PORT".
std::string MalformedLinkText(const std::string& link, const std::string& problem);

// "LINK: host not found: REASON".
std::string LinkHostNotFoundText(const std::string& link, const std::string& reason);

// "LINK: cannot be reached: REASON".
std::string LinkUnreachableText(const std::string& link, const std::string& reason);

// "LINK: no answer to the connection within 5 s: the gateway is off or not on this network,
// or a firewall drops the connection" (the bound in ms when it is no whole number of seconds).
std::string LinkConnectTimeoutText(const std::string& link, long long milliseconds);

// "LINK: connection refused: nothing listens there, or the gateway serves another client".
std::string LinkRefusedText(const std::string& link);

// "LINK: the zone 'ZONE' names no network interface of this machine", for an IPv6 address
// whose zone is no interface's name or number.
std::string LinkUnknownZoneText(const std::string& link, const std::string& zone);

// "LINK: the gateway closed the connection at once (\"WORDS\"): it serves another client",
// for a connection that the gateway ended before it answered anything, with the short text it
// sent first, if any (shown as ForeignWordText makes it).
std::string LinkBusyText(const std::string& link, std::string_view words);

// "LINK: the gateway closed the connection", the command line's word for a lost link.
std::string LinkClosedText(const std::string& link);

// "LINK: the gateway's answer is no Modbus TCP frame (WHY); a gateway in transparent mode is
// tcp://HOST:PORT".
std::string LinkNotModbusTcpText(const std::string& link, const std::string& why);
inline constexpr char kNotModbusProtocolText[] = "its protocol id is not 0";
inline constexpr char kNoPduText[] = "its length leaves no function code";
inline constexpr char kPduTooLongText[] = "its length is beyond a Modbus PDU";

// What ends a link's exchange besides its connection: a request that stays unsent, one that
// Modbus TCP cannot carry.
inline constexpr char kLinkSendStalledText[] = "the gateway takes no data";
inline constexpr char kLinkRequestNotRtuText[] = "the request is no RTU frame";
// A byte taken where none waits: a fault of the reader's, told rather than made up.
inline constexpr char kLinkNoByteText[] = "no received byte waits";

}  // namespace vr52
