/*
 * Finds the decimal separator from the locale environment variables. CurrentDecimalSeparator
 * passes the first usable value to DecimalSeparatorForLocale, which asks the installed locale and,
 * when there is none, looks the language up in a fixed table. The process's own locale is left
 * unchanged, since setlocale is not called.
 */
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "port/regional_settings.h"
#include "port/regional_settings_posix.h"

namespace vr52 {

namespace {

// Languages whose numbers use a decimal comma, for machines where the locale itself is not
// installed (a fresh Debian has only C and POSIX). An installed locale always wins.
constexpr std::array<std::string_view, 45> kDecimalCommaLanguages = {
    "af", "az", "be", "bg", "bs", "ca", "cs", "da", "de", "el", "es", "et", "eu", "fi", "fo",
    "fr", "gl", "hr", "hu", "hy", "id", "is", "it", "ka", "kk", "ky", "lt", "lv", "mk", "nb",
    "nl", "nn", "no", "pl", "pt", "ro", "ru", "sk", "sl", "sq", "sr", "sv", "tr", "uk", "vi"};

// `known` tells an installed locale that uses a point from one that is missing, as both return
// '.'; only the missing one sends the caller to the language table.
char SeparatorFromInstalledLocale(const std::string& name, bool& known) {
    known = false;
    locale_t locale = newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return '.';
    known = true;
    const char* radix = nl_langinfo_l(RADIXCHAR, locale);
    // A separator of several bytes does not fit a char and gives '.'. The byte is copied before
    // freelocale, which may end the string's life.
    const char separator = (radix != nullptr && std::strlen(radix) == 1) ? radix[0] : '.';
    freelocale(locale);
    return separator;
}

}  // namespace

char DecimalSeparatorForLocale(std::string_view localeName) {
    if (localeName.empty() || localeName == "C" || localeName == "POSIX") return '.';
    bool known = false;
    const char separator = SeparatorFromInstalledLocale(std::string(localeName), known);
    if (known) return separator;
    // "ru_RU.UTF-8" is cut to "ru"; a name without these marks is used whole.
    const std::string_view language = localeName.substr(0, localeName.find_first_of("_.@"));
    const bool comma = std::find(kDecimalCommaLanguages.begin(), kDecimalCommaLanguages.end(),
                                 language) != kDecimalCommaLanguages.end();
    return comma ? ',' : '.';
}

char CurrentDecimalSeparator() {
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty value counts as unset, but LC_ALL=C ends the search with '.' even when LANG
        // names a comma locale.
        if (value != nullptr && *value != '\0') return DecimalSeparatorForLocale(value);
    }
    return '.';
}

}  // namespace vr52
