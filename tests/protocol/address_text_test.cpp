// The address field's text to an integer, with the device documentation's table of texts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "protocol/address_text.h"
#include "protocol/errors.h"
#include "protocol/read_request.h"
#include "support/caught_error.h"

namespace vr52::test {
namespace {

// One accepted text with the integer it must give and the first byte of the read request built
// from that integer. The two differ once the value leaves 0 to 255.
struct ValidCase {
    std::string text;
    std::int32_t value;
    std::uint8_t addressByte;
};

class StrToIntValid : public testing::TestWithParam<ValidCase> {};

TEST_P(StrToIntValid, ConvertsAndAddressesTheDevice) {
    const ValidCase& c = GetParam();
    const std::int32_t value = StrToInt(c.text);
    EXPECT_EQ(value, c.value);
    // The first byte is the value's low eight bits: 300 = 256 + 44 gives 44, 256 gives 0 and -1
    // gives 255.
    EXPECT_EQ(BuildReadRequest(value)[0], c.addressByte);
}

// Hex digits fill a 32-bit pattern, so $FFFFFFFF is -1, while decimal text must fit the signed
// range. Leading zeros don't count towards overflow.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIntValid,
    testing::Values(ValidCase{"1", 1, 1}, ValidCase{"+1", 1, 1}, ValidCase{"01", 1, 1},
                    ValidCase{"$01", 1, 1}, ValidCase{"x1", 1, 1}, ValidCase{"X1", 1, 1},
                    ValidCase{"0x01", 1, 1}, ValidCase{"0X1", 1, 1}, ValidCase{" 1", 1, 1},
                    ValidCase{"   7", 7, 7}, ValidCase{"256", 256, 0},
                    ValidCase{"-2147483648", INT32_MIN, 0}, ValidCase{"2147483647", INT32_MAX, 255},
                    ValidCase{"-1", -1, 255}, ValidCase{"255", 255, 255},
                    ValidCase{"$FFFFFFFF", -1, 255}, ValidCase{"$80000000", INT32_MIN, 0},
                    ValidCase{"$000000001", 1, 1}, ValidCase{"0xfF", 255, 255},
                    ValidCase{"300", 300, 44}, ValidCase{"-0", 0, 0},
                    ValidCase{"0000000000002147483647", INT32_MAX, 255}));

class StrToIntInvalid : public testing::TestWithParam<std::string> {};

TEST_P(StrToIntInvalid, NamesTheWholeTextInTheError) {
    const std::string& text = GetParam();
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(CaughtFrom([&] { StrToInt(text); }),
              (CaughtError{"EConvertError", "'" + text + "' is not a valid integer value"}));
}

// Spaces may lead but not trail, and a sign can't be combined with a hex prefix. The explicit
// length 2 keeps the NUL in the last-but-one text; without it the literal would end at "1", which
// is valid.
INSTANTIATE_TEST_SUITE_P(Texts, StrToIntInvalid,
                         testing::Values("1 ", "1.0", "-$1", "+$1", "$", "0x", "-", "+", "abc", "",
                                         "2147483648", "-2147483649", "$100000000", "\t1", "1\n",
                                         "0x-1", "$ 1", "--1", "%s%n%x", std::string("1\0", 2),
                                         "99999999999999999999999"));

TEST(StrToInt, HugeTextFailsWithTheWholeTextInTheMessage) {
    // A megabyte pasted into the field: an error that carries it, not a crash.
    for (const std::string& text :
         {std::string(1 << 20, '9'), std::string(1 << 20, ' '), std::string(1 << 20, 'z'),
          "$" + std::string(1 << 20, '0') + "1x"}) {
        // Comparing inside EXPECT_TRUE keeps a failure from printing both megabyte strings, as
        // EXPECT_EQ would. The "$" text stays valid hex until its final x.
        EXPECT_TRUE(CaughtFrom([&] { StrToInt(text); }) ==
                    (CaughtError{"EConvertError", "'" + text + "' is not a valid integer value"}))
            << "a megabyte of text not refused with the whole text in the message";
    }
}

}  // namespace
}  // namespace vr52::test
