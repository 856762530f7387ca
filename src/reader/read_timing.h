#pragma once

#include <chrono>
#include <cstdint>

namespace vr52 {

// A reply counts only when all 25 bytes have come within this time after the request.
inline constexpr std::chrono::milliseconds kReplyTimeout{1000};
// Pause after the request, in ticks (more than 110 ms, at most 165 ms): the meter answers
// only once it has seen the line quiet.
inline constexpr std::int32_t kPauseTicks = 2;

}  // namespace vr52
