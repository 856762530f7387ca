#pragma once

#include <chrono>

namespace vr52::test {

// Waits until `fd` has something to read (or has ended); false when `bound` passed first.
// A signal that interrupts the wait does not end it.
bool WaitReadable(int fd, std::chrono::milliseconds bound);

}  // namespace vr52::test
