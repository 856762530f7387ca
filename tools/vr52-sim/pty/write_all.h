#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vr52 {

// Writes all of the bytes, going on after an interruption by a signal and after a write that
// took only part of them. Returns how many went out: fewer only when a write failed (errno
// says why) or took nothing (errno is then 0).
std::size_t WriteAll(int fd, std::span<const std::uint8_t> bytes);
std::size_t WriteAll(int fd, std::string_view text);

}  // namespace vr52
