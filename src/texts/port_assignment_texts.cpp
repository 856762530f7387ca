#include "texts/port_assignment_texts.h"

namespace vr52 {

// Built by appending: GCC 12 warns falsely (-Wrestrict) on literal + std::string at -O3.

std::string CannotBeReadText(const std::string& why) {
    std::string text = "cannot be read: ";
    text += why;
    return text;
}

std::string FileTooLargeText(std::size_t maxKiB) {
    std::string text = "it is larger than an assignment file's ";
    text += std::to_string(maxKiB);
    text += " KiB";
    return CannotBeReadText(text);
}

std::string FileProblemText(const std::string& problem) {
    std::string text = "the file ";
    text += problem;
    return text;
}

std::string LineFaultText(int line, const std::string& what) {
    std::string text = "line ";
    text += std::to_string(line);
    text += ": ";
    text += what;
    return text;
}

std::string NotAnEntryText(const std::string& content, int number) {
    std::string text = "'";
    text += content;
    text += "' is not an entry (expected ";
    if (number == 0) {
        text += "[ports] and COM<N>=DEVICE lines)";
        return text;
    }
    text += "COM";
    text += std::to_string(number);
    text += "=DEVICE)";
    return text;
}

std::string BeforeTheGroupText(const std::string& content) {
    std::string text = "'";
    text += content;
    text += "' stands before the [ports] group";
    return text;
}

std::string UnknownKeyText(const std::string& key) {
    std::string text = "unknown key '";
    text += key;
    text += "' in [ports] (expected COM1 to COM4)";
    return text;
}

std::string SetAgainText(int number, int firstLine) {
    std::string text = "COM";
    text += std::to_string(number);
    text += " is set again, otherwise than in line ";
    text += std::to_string(firstLine);
    return text;
}

std::string NotUtf16Text(const char* encoding, const char* why) {
    std::string text = "it is not ";
    text += encoding;
    text += " text: ";
    text += why;
    return text;
}

std::string FileFaultForPortText(const std::string& problem) {
    std::string text = "the file cannot be used: ";
    text += problem;
    return text;
}

std::string FirstOfFaultsText(const std::string& first, std::size_t more) {
    if (more == 0) return first;
    std::string text = first;
    text += " (and ";
    text += std::to_string(more);
    text += " more)";
    return text;
}

std::string NotAbsolutePathText(const std::string& device) {
    std::string text = "'";
    text += device;
    text += "' is not an absolute path";
    return text;
}

std::string UnknownWordText(const std::string& word) {
    std::string text = "unknown word '";
    text += word;
    text += "' after the device (expected echo or rs485)";
    return text;
}

std::string BadLinkText(const std::string& problem) {
    std::string text = problem;
    text += "; a link is tcp://HOST:PORT or modbus-tcp://HOST:PORT";
    return text;
}

std::string CannotChangeFileText(const std::string& file, const std::string& problem) {
    std::string text = "cannot change ";
    text += file;
    text += ": ";
    text += problem;
    text += "; correct or remove it first";
    return text;
}

std::string FileLockedText(const std::string& file, long long waitedMs) {
    std::string text = "cannot change ";
    text += file;
    text += ": another change holds its lock (waited ";
    text += std::to_string(waitedMs);
    text += " ms); try again";
    return text;
}

std::string WouldBeTooLargeText(const std::string& file, std::size_t maxKiB) {
    std::string text = "cannot change ";
    text += file;
    text += ": it would be larger than an assignment file's ";
    text += std::to_string(maxKiB);
    text += " KiB";
    return text;
}

std::string ReadsBackOtherwiseText(int number) {
    std::string text = "COM";
    text += std::to_string(number);
    text += " would read as another entry";
    return text;
}

std::string WouldNotReadBackText(const std::string& file, const std::string& problem) {
    std::string text = "cannot change ";
    text += file;
    text += ": it would not read back as written: ";
    text += problem;
    return text;
}

std::string UnusableEntryText(const std::string& source, const std::string& file,
                              const std::string& problem) {
    std::string text = source;
    text += ' ';
    text += file;
    text += ": ";
    text += problem;
    return text;
}

std::string CannotWriteFileText(const std::string& file, const std::string& why) {
    std::string text = "cannot write ";
    text += file;
    text += ": ";
    text += why;
    return text;
}

}  // namespace vr52
