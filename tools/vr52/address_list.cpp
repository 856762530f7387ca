/*
 * Turns the text of an `--address` value into the bus addresses to read. A text with neither a
 * comma nor a range's dash goes straight to StrToInt, so its EConvertError reaches the caller as
 * it is. Other texts are cut at the commas, and each item is converted as a range or as a single
 * address, with failures turned into OptionError. Both ways end in the same lambda, which drops an
 * address already taken.
 */
#include "address_list.h"

#include <array>

#include "command_options.h"
#include "protocol/address_text.h"
#include "protocol/errors.h"

namespace vr52 {
namespace {

constexpr int kLastBusAddress = 255;

std::uint8_t BusAddressOf(std::int32_t address) {
    // Only the low eight bits are kept: 257 becomes 1, and -1 becomes 255.
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(address) & 0xFF);
}

// A range's end: an address text whose value is a bus address.
int RangeEnd(std::string_view item, std::string_view end) {
    std::int32_t value = 0;
    try {
        value = StrToInt(end);
    } catch (const EConvertError&) {
        // A value outside the range, so that a text that does not convert is refused by the same
        // check as 256.
        value = -1;
    }
    if (value < 0 || value > kLastBusAddress) {
        throw OptionError("--address: '" + std::string(item) +
                              "' is no range of bus addresses such as 1-5 (from 0 to 255)",
                          false);
    }
    return value;
}

// The '-' of a range "A-B": the first after the item's first character that is no blank, so
// that "-1" stays the address text it is.
std::size_t RangeDash(std::string_view item) {
    const std::size_t start = item.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::string_view::npos;
    // The search starts behind the first character: "1-5" gives 1, "-1" gives none, and "-1-5"
    // gives 2, whose lower end -1 RangeEnd then refuses.
    return item.find('-', start + 1);
}

}  // namespace

std::vector<MeterAddress> ParseAddressList(std::string_view text) {
    std::vector<MeterAddress> meters;
    // One flag for each value a std::uint8_t can have, so every bus address is a valid index.
    std::array<bool, kLastBusAddress + 1> named{};
    const auto add = [&](std::string itemText, std::uint8_t busAddress) {
        // The first text stays: "1,257" keeps "1", and "1-5,3" adds nothing for the 3.
        if (named[busAddress]) return;
        named[busAddress] = true;
        meters.push_back({std::move(itemText), busAddress});
    };
    // A lone text is read as the window reads it, with the window's message when it is none.
    const bool list = text.find(',') != std::string_view::npos;
    if (!list && RangeDash(text) == std::string_view::npos) {
        add(std::string(text), BusAddressOf(StrToInt(text)));
        return meters;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // For the last item `comma` is npos; the count is then larger than what is left, and
        // substr stops at the end of the text.
        const std::string_view item = text.substr(start, comma - start);
        // Catches "7,,9" as well as "7,", where `start` equals the text's length and the item is
        // empty.
        if (item.find_first_not_of(' ') == std::string_view::npos) {
            throw OptionError("--address: '" + std::string(text) +
                                  "' has an empty place in its list; give addresses such as "
                                  "7,20,31 or 1-5",
                              false);
        }
        if (const std::size_t dash = RangeDash(item); dash != std::string_view::npos) {
            const int first = RangeEnd(item, item.substr(0, dash));
            const int last = RangeEnd(item, item.substr(dash + 1));
            if (first > last) {
                throw OptionError("--address: the range '" + std::string(item) +
                                      "' runs backwards; give it from the lower address up",
                                  false);
            }
            // The counter is an int because a std::uint8_t would wrap from 255 to 0, and a range
            // up to 255 would never end.
            for (int address = first; address <= last; ++address) {
                add(std::to_string(address), static_cast<std::uint8_t>(address));
            }
        } else {
            std::int32_t value = 0;
            try {
                value = StrToInt(item);
            } catch (const EConvertError& error) {
                throw OptionError("--address: " + error.Message(), false);
            }
            add(std::string(item), BusAddressOf(value));
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return meters;
}

}  // namespace vr52
