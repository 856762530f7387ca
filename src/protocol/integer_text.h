#pragma once

#include <cstdint>
#include <string>

namespace vr52 {

// Plain decimal, "-" when negative; never padded or grouped.
std::string IntegerText(std::int32_t value);

}  // namespace vr52
