#pragma once

#include <string_view>

namespace vr52 {

// The decimal separator of the user's regional settings right now, "." when none is known or
// it is not exactly one character. On Windows the user's locale setting; elsewhere the locale
// named by LC_ALL, else LC_NUMERIC, else LANG.
char CurrentDecimalSeparator();

#ifndef _WIN32
// Separator for a POSIX locale name such as "ru_RU.UTF-8" (","), also when that locale is not
// installed on this machine.
char DecimalSeparatorForLocale(std::string_view localeName);
#endif

}  // namespace vr52
