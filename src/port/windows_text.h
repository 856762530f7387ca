#pragma once

// Texts between our UTF-8 and the wide characters of the Windows API, and the system's words
// for its error codes. Windows only.

#include <cstddef>
#include <string>

namespace vr52 {

// UTF-8 to UTF-16 and back.
std::wstring Wide(const std::string& text);
std::string Narrow(const wchar_t* text, std::size_t length);
std::string Narrow(const std::wstring& text);

// The system's text for a Win32 error code, in English, without the trailing full stop and
// line break; "Windows error N" when the system has none.
std::string WindowsErrorText(unsigned long error);

}  // namespace vr52
