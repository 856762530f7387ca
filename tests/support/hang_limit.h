#pragma once

#include <chrono>

namespace vr52::test {

// How long a test waits for something that must come: a child to be ready or to end, a reply,
// a log line. Only a hung program takes this long, however busy the machine is; the waits
// return as soon as what they wait for has come.
inline constexpr std::chrono::seconds kHangLimit{30};

}  // namespace vr52::test
