#pragma once

#include <string_view>

namespace vr52 {

// Separator for a POSIX locale name such as "ru_RU.UTF-8" (","), also when that locale is not
// installed on this machine.
char DecimalSeparatorForLocale(std::string_view localeName);

}  // namespace vr52
