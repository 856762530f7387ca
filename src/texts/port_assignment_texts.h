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

// What `vr52 ports` shows in the place of the device of a port whose entry cannot be used.
inline constexpr char kNoDeviceText[] = "no device";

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

// "line N: WHAT", a fault of the file that one of its lines shows.
std::string LineFaultText(int line, const std::string& what);

// "'LINE' is not an entry (expected COM<N>=DEVICE)": `number` 1 to 4 for a line meant for
// that port, 0 for one that may be meant for any ("expected [ports] and COM<N>=DEVICE
// lines").
std::string NotAnEntryText(const std::string& content, int number);

// "'LINE' stands before the [ports] group".
std::string BeforeTheGroupText(const std::string& content);

// "unknown key 'KEY' in [ports] (expected COM1 to COM4)".
std::string UnknownKeyText(const std::string& key);

// "COM<N> is set again, otherwise than in line LINE".
std::string SetAgainText(int number, int firstLine);

// A NUL byte in a line: no device name holds one.
inline constexpr char kNulByteText[] = "a NUL byte";

// A double quote in a value without its closing one.
inline constexpr char kUnclosedQuoteText[] = "a double quote without its end";

// What makes a whole file unreadable as text (after "cannot be read: ").
inline constexpr char kUtf16WithoutMarkText[] =
    "it looks like UTF-16 without a byte order mark; save it as UTF-8 or as UTF-16 with one";
// "it is not UTF-16LE text: WHY".
std::string NotUtf16Text(const char* encoding, const char* why);
inline constexpr char kOddLengthText[] = "an odd number of bytes";
inline constexpr char kLoneSurrogateText[] = "half of a surrogate pair";

// "the file cannot be used: PROBLEM", a fault of the file that no port can be told apart
// from, given for each port.
std::string FileFaultForPortText(const std::string& problem);

// "PROBLEM (and N more)", the first of a file's faults.
std::string FirstOfFaultsText(const std::string& first, std::size_t more);

// "'DEVICE' is not an absolute path".
std::string NotAbsolutePathText(const std::string& device);

// "unknown word 'WORD' after the device (expected echo or rs485)".
std::string UnknownWordText(const std::string& word);

// "PROBLEM; a link is tcp://HOST:PORT or modbus-tcp://HOST:PORT", a network link in an entry
// that is malformed.
std::string BadLinkText(const std::string& problem);

// "cannot change FILE: PROBLEM; correct or remove it first", an assignment file that is not
// changed because what it holds now cannot be read.
std::string CannotChangeFileText(const std::string& file, const std::string& problem);

// "cannot change FILE: another change holds its lock (waited N ms); try again".
std::string FileLockedText(const std::string& file, long long waitedMs);

// "cannot change FILE: it would be larger than an assignment file's N KiB", a change not
// written, since the file could no longer be read.
std::string WouldBeTooLargeText(const std::string& file, std::size_t maxKiB);

// "COM<N> would read as another entry", a change that the file's text would not keep.
std::string ReadsBackOtherwiseText(int number);

// "cannot change FILE: it would not read back as written: PROBLEM".
std::string WouldNotReadBackText(const std::string& file, const std::string& problem);

// "user file FILE: PROBLEM": a port whose entry cannot be used, where its device would be
// named.
std::string UnusableEntryText(const std::string& source, const std::string& file,
                              const std::string& problem);

// "cannot write FILE: WHY".
std::string CannotWriteFileText(const std::string& file, const std::string& why);

}  // namespace vr52
