// The decimal separator from the user's regional settings through GetLocaleInfoA. The setting
// is changed the way the Control Panel changes it (SetLocaleInfoA), and put back afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "port/regional_settings.h"

namespace vr52::test {
namespace {

class UserDecimalSeparator : public ::testing::Test {
  protected:
    void SetUp() override {
        char saved[16] = {};
        ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, sizeof saved), 0);
        saved_ = saved;
    }
    void TearDown() override { Set(saved_.c_str()); }

    static void Set(const char* separator) {
        ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator))
            << "SetLocaleInfoA failed: " << GetLastError();
    }

  private:
    std::string saved_;
};

TEST_F(UserDecimalSeparator, FollowsEveryChangeBetweenReads) {
    // One running program, several reads: each read sees the setting of its moment.
    const struct {
        const char* setting;
        char separator;
    } steps[] = {{",", ','}, {".", '.'}, {",", ','}, {"'", '\''}, {".", '.'}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.setting);
        Set(step.setting);
        EXPECT_EQ(CurrentDecimalSeparator(), step.separator);
    }
}

TEST_F(UserDecimalSeparator, LongerThanOneCharacterGivesFullStop) {
    // The query has room for one character; a longer setting fails it.
    Set(",,");
    EXPECT_EQ(CurrentDecimalSeparator(), '.');
    Set("ab,");
    EXPECT_EQ(CurrentDecimalSeparator(), '.');
    Set(",");
    EXPECT_EQ(CurrentDecimalSeparator(), ',');
}

}  // namespace
}  // namespace vr52::test
