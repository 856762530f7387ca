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

std::string FileSyntaxErrorText(int line, const std::string& content) {
    std::string text = "syntax error in line ";
    text += std::to_string(line);
    text += ": '";
    text += content;
    text += "' (expected [ports] and COM<N>=DEVICE lines)";
    return text;
}

std::string PortLineUnreadableText(int line, const std::string& content, int number) {
    std::string text = "line ";
    text += std::to_string(line);
    text += " cannot be read: '";
    text += content;
    text += "' (expected COM";
    text += std::to_string(number);
    text += "=DEVICE)";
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
    text += "' after the device (expected echo)";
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

std::string CannotWriteFileText(const std::string& file, const std::string& why) {
    std::string text = "cannot write ";
    text += file;
    text += ": ";
    text += why;
    return text;
}

}  // namespace vr52
