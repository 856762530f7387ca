#include "texts/error_box_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vr52::test {
namespace {

struct FullStopCase {
    const char* message;
    const char* shown;
};

void PrintTo(const FullStopCase& c, std::ostream* out) {
    *out << '"' << c.message << '"';
}

// Code page 1251 orders ASCII as ASCII; every other character it writes has a code from 0x80
// up, and one it cannot write counts as above as well. "." is 0x2E.
class ErrorBoxTextTest : public ::testing::TestWithParam<FullStopCase> {};

TEST_P(ErrorBoxTextTest, AppendsAFullStopOnlyAfterACharacterAboveIt) {
    const FullStopCase& c = GetParam();
    EXPECT_EQ(ErrorBoxText(c.message), std::string(c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ErrorBoxTextTest,
    ::testing::Values(
        // Get a full stop.
        FullStopCase{"Invalid floating point operation", "Invalid floating point operation."},
        FullStopCase{"ie_BadId - Specified comport doesn't exist",
                     "ie_BadId - Specified comport doesn't exist."},
        FullStopCase{"'' is not a valid integer value", "'' is not a valid integer value."},
        FullStopCase{"Z", "Z."}, FullStopCase{"port 7", "port 7."}, FullStopCase{"0", "0."},
        FullStopCase{"what?", "what?."}, FullStopCase{"reason:", "reason:."},
        // "/" is 0x2F, the first code above the full stop.
        FullStopCase{"a/", "a/."},
        FullStopCase{"Упс. Не то что-то считалось", "Упс. Не то что-то считалось."},
        FullStopCase{"Ошибка Ё", "Ошибка Ё."}, FullStopCase{"dash —", "dash —."},
        FullStopCase{"arrow →", "arrow →."},
        // Stay as they are: the full stop itself and everything below it.
        FullStopCase{"Done.", "Done."}, FullStopCase{"Stop!", "Stop!"},
        FullStopCase{"(see above)", "(see above)"}, FullStopCase{"one,", "one,"},
        FullStopCase{"minus -", "minus -"}, FullStopCase{"said \"no\"", "said \"no\""},
        FullStopCase{"it's '", "it's '"}, FullStopCase{"space ", "space "},
        FullStopCase{"plus +", "plus +"}, FullStopCase{"", ""}));

}  // namespace
}  // namespace vr52::test
