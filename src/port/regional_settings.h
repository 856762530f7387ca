#pragma once

#include <string_view>

namespace vr52 {

// The decimal separator of the user's regional settings right now, "." when none is known or
// it is not exactly one character. On Windows the user's locale setting; elsewhere the locale
// named by LC_ALL, else LC_NUMERIC, else LANG.
char CurrentDecimalSeparator();

}  // namespace vr52
