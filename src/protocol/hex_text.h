#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vr52 {

// "01 03 14": two capital hex digits a byte, one space between, as frames are written by hand.
std::string HexText(std::span<const std::uint8_t> bytes);

}  // namespace vr52
