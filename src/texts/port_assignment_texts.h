#pragma once

// Our own texts about where a port number leads: what is wrong with an assignment file or the
// device it names, and where the assignment came from.

#include <cstddef>
#include <string>

namespace vr52 {

// Where a port's device came from, as `vr52 ports` shows it.
inline constexpr char kSourceEnvironmentText[] = "environment";
inline constexpr char kSourceUserFileText[] = "user file";
inline constexpr char kSourceSystemFileText[] = "system file";
inline constexpr char kSourceDefaultText[] = "default";

// The device named for a port is not there.
inline constexpr char kNoSuchDeviceText[] = "no such device";

// What stands at an assignment file's name when it is no regular file.
inline constexpr char kFileIsFifoText[] = "it is a FIFO, not a file";
inline constexpr char kFileIsFolderText[] = "it is a folder, not a file";
inline constexpr char kFileIsDeviceText[] = "it is a device, not a file";
inline constexpr char kFileIsSocketText[] = "it is a socket, not a file";
inline constexpr char kFileIsIrregularText[] = "it is not a regular file";

// "cannot be read: WHY".
std::string CannotBeReadText(const std::string& why);

// "cannot be read: it is larger than an assignment file's N KiB".
std::string FileTooLargeText(std::size_t maxKiB);

// "the file PROBLEM", the problem of the file as a whole given for one port.
std::string FileProblemText(const std::string& problem);

// "syntax error in line N: 'LINE' (expected [ports] and COM<N>=DEVICE lines)".
std::string FileSyntaxErrorText(int line, const std::string& content);

// "line N cannot be read: 'LINE' (expected COM<number>=DEVICE)", a bad line meant for one port.
std::string PortLineUnreadableText(int line, const std::string& content, int number);

// "'DEVICE' is not an absolute path".
std::string NotAbsolutePathText(const std::string& device);

// "unknown word 'WORD' after the device (expected echo)".
std::string UnknownWordText(const std::string& word);

// "PROBLEM; a link is tcp://HOST:PORT or modbus-tcp://HOST:PORT", a network link in an entry
// that is malformed.
std::string BadLinkText(const std::string& problem);

// "cannot change FILE: PROBLEM; correct or remove it first", an assignment file that is not
// changed because what it holds now cannot be read.
std::string CannotChangeFileText(const std::string& file, const std::string& problem);

// "cannot write FILE: WHY".
std::string CannotWriteFileText(const std::string& file, const std::string& why);

}  // namespace vr52
