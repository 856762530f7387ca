#pragma once

#include <string_view>

namespace vr52 {

// Decimal separator for a POSIX locale name such as "ru_RU.UTF-8": "," for Russian. "." when
// the locale is unknown or its separator is not exactly one character.
char DecimalSeparatorForLocale(std::string_view localeName);

// The separator of the user's regional settings right now: the locale named by LC_ALL, else
// LC_NUMERIC, else LANG.
char CurrentDecimalSeparator();

}  // namespace vr52
