#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vr52 {

// One meter that `--address` names: its text as given (a range's members in decimal), which
// the read converts as the window does, and the bus address that the request carries.
struct MeterAddress {
    std::string text;
    std::uint8_t busAddress = 0;
};

// The meters of an `--address` value: one address text as the window takes it ("7", "$0A",
// "0x0A", " 7"), or a list of such texts and of ranges joined by commas ("7,20,31", "1-5",
// "1-5,9"). A range runs from one bus address to another, both from 0 to 255 and in that order.
// Every meter once, in the order first named: "1,257" names one meter, since 257 is sent as 1.
// Throws EConvertError for a text that is no address (the window's own message), OptionError
// for a list or range that is wrong (the message says what and where).
std::vector<MeterAddress> ParseAddressList(std::string_view text);

}  // namespace vr52
