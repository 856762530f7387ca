// Any bytes as the value of `--address`: a list is accepted only as meters named once each,
// whose texts convert to their bus addresses and, joined again by commas, read back as the
// same list; a refusal is the window's message for a lone text and ours for a list.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "address_list.h"
#include "command_options.h"
#include "protocol/address_text.h"
#include "protocol/errors.h"

namespace {

void Check(bool ok, const char* what, std::string_view text) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s for a text of %zu bytes\n", what, text.size());
    std::abort();
}

bool Same(const std::vector<vr52::MeterAddress>& a, const std::vector<vr52::MeterAddress>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].text != b[i].text || a[i].busAddress != b[i].busAddress) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<vr52::MeterAddress> meters;
    try {
        meters = vr52::ParseAddressList(text);
    } catch (const vr52::EConvertError&) {
        Check(text.find(',') == std::string_view::npos, "a list got the window's message", text);
        return 0;
    } catch (const vr52::OptionError& error) {
        Check(std::string_view(error.what()).starts_with("--address: "),
              "a refusal does not name --address", text);
        Check(!error.ShowUsage(), "a wrong value is followed by the usage", text);
        return 0;
    }

    Check(!meters.empty(), "an accepted list names no meter", text);
    std::array<bool, 256> seen{};
    std::string joined;
    for (const vr52::MeterAddress& meter : meters) {
        Check(!seen[meter.busAddress], "a bus address named twice", text);
        seen[meter.busAddress] = true;
        Check(meter.text.find(',') == std::string::npos, "a meter's text holds a comma", text);
        std::int32_t value = 0;
        try {
            value = vr52::StrToInt(meter.text);
        } catch (const vr52::EConvertError&) {
            Check(false, "a meter's text is no address", text);
        }
        Check(static_cast<std::uint8_t>(value & 0xFF) == meter.busAddress,
              "a meter's text is not its bus address", text);
        if (!joined.empty()) joined += ',';
        joined += meter.text;
    }
    Check(Same(vr52::ParseAddressList(joined), meters), "the list does not read back", text);
    return 0;
}
