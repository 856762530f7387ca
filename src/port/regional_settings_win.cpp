#include <windows.h>

#include "port/regional_settings.h"

namespace vr52 {

char CurrentDecimalSeparator() {
    // Asked at every read, so a change of the user's settings shows in the next reading. Room
    // for one character and its terminator: a longer separator fails the call and gives ".".
    char separator[2] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 2) != 2) return '.';
    return separator[0];
}

}  // namespace vr52
