#pragma once

#include "support/older_namespace.h"

#include <chrono>

namespace vr52::test {

// How long a test waits for something that must come: a child to be ready or to end, a reply,
// a log line. Only a hung program takes this long, however busy the machine is; the waits
// return as soon as what they wait for has come.
inline constexpr std::chrono::seconds kHangLimit{30};

}  // namespace vr52::test

namespace vr52::test {
// The simulator's and the window's test support live in this namespace.
using vr52::testing::kHangLimit;
}  // namespace vr52::test
