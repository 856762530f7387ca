// The decimal separator taken from a POSIX locale name, whether or not that locale is installed.
#include <gtest/gtest.h>

#include "port/regional_settings_posix.h"

namespace vr52::test {
namespace {

TEST(DecimalSeparatorForLocale, FollowsTheLanguageOfTheLocale) {
    const std::pair<const char*, char> cases[] = {
        {"ru_RU.UTF-8", ','}, {"ru_RU", ','},       {"uk_UA.UTF-8", ','},
        {"de_DE@euro", ','},  {"en_US.UTF-8", '.'}, {"C", '.'},
        {"POSIX", '.'},       {"C.UTF-8", '.'},     {"", '.'},
        {"xx_YY.UTF-8", '.'}, {"rus", '.'},
    };
    for (const auto& [name, separator] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DecimalSeparatorForLocale(name), separator);
    }
}

}  // namespace
}  // namespace vr52::test
