// What `--address` names: one address text read as the window reads it, or a list of texts
// and ranges, each meter once by the bus address its request carries.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "address_list.h"
#include "support/caught_error.h"

namespace vr52::test {
namespace {

using Meters = std::vector<std::pair<std::string, int>>;  // text as read, bus address

CaughtError ErrorOf(const std::string& text) {
    try {
        ParseAddressList(text);
    } catch (...) {
        return Caught(std::current_exception());
    }
    return {};
}

Meters Parsed(const std::string& text) {
    Meters meters;
    for (const MeterAddress& meter : ParseAddressList(text)) {
        meters.emplace_back(meter.text, meter.busAddress);
    }
    return meters;
}

TEST(AddressListTest, TextsListsAndRanges) {
    const struct {
        const char* text;
        Meters meters;
    } cases[] = {
        {"7", {{"7", 7}}},
        {"$0A", {{"$0A", 10}}},
        {" 7", {{" 7", 7}}},     // a leading blank, as the window allows
        {"-1", {{"-1", 255}}},   // a sign, not a range
        {"300", {{"300", 44}}},  // only the low 8 bits are sent
        {"7,20,31", {{"7", 7}, {"20", 20}, {"31", 31}}},
        {"7, 20", {{"7", 7}, {" 20", 20}}},
        {"1-3", {{"1", 1}, {"2", 2}, {"3", 3}}},
        {"$01-$03,9", {{"1", 1}, {"2", 2}, {"3", 3}, {"9", 9}}},
        {"5-5", {{"5", 5}}},
        {"0-1,255", {{"0", 0}, {"1", 1}, {"255", 255}}},
        // Each meter once, first named first: 257 is sent as 1.
        {"2,1-3,257", {{"2", 2}, {"1", 1}, {"3", 3}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Parsed(row.text), row.meters);
    }
}

TEST(AddressListTest, WhatIsWrongIsSaid) {
    // A lone text keeps the window's own error.
    EXPECT_EQ(ErrorOf("abc"), (CaughtError{"EConvertError", "'abc' is not a valid integer value"}));
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"1,,2",
         "--address: '1,,2' has an empty place in its list; give addresses such as "
         "7,20,31 or 1-5"},
        {"1,",
         "--address: '1,' has an empty place in its list; give addresses such as 7,20,31 "
         "or 1-5"},
        {"1,abc", "--address: 'abc' is not a valid integer value"},
        {"1,2 ", "--address: '2 ' is not a valid integer value"},
        {"5-2", "--address: the range '5-2' runs backwards; give it from the lower address up"},
        {"1-256", "--address: '1-256' is no range of bus addresses such as 1-5 (from 0 to 255)"},
        {"1-x", "--address: '1-x' is no range of bus addresses such as 1-5 (from 0 to 255)"},
        {"-1-5", "--address: '-1-5' is no range of bus addresses such as 1-5 (from 0 to 255)"},
        {"1-", "--address: '1-' is no range of bus addresses such as 1-5 (from 0 to 255)"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        // OptionError, a std::runtime_error: told as the option's own message.
        EXPECT_EQ(ErrorOf(row.text), (CaughtError{"std::exception", row.message}));
    }
}

}  // namespace
}  // namespace vr52::test
