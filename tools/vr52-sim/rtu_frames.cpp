#include "rtu_frames.h"

namespace vr52 {

namespace {

// Address and function code.
constexpr std::size_t kHeader = 2;

// Length given by a byte count at offset at, following fixed bytes up to it.
std::optional<std::size_t> CountedLength(std::span<const std::uint8_t> head, std::size_t at) {
    if (head.size() <= at) return std::nullopt;
    return at + 1 + head[at] + kCrcSize;
}

}  // namespace

std::optional<std::size_t> RequestFrameLength(std::span<const std::uint8_t> head) {
    if (head.size() < kHeader) return std::nullopt;
    switch (head[1]) {
        case 0x0F:  // write multiple coils
        case 0x10:  // write multiple registers
            return CountedLength(head, 6);
        case 0x16:  // mask write register
            return kHeader + 6 + kCrcSize;
        case 0x17:  // write and read registers
            return CountedLength(head, 10);
        default:
            // Functions 1 to 6 carry two 16-bit fields; libmodbus takes others as bare.
            return head[1] <= 0x06 ? kHeader + 4 + kCrcSize : kHeader + kCrcSize;
    }
}

std::optional<std::size_t> ReplyFrameLength(std::span<const std::uint8_t> head) {
    if (head.size() < kHeader) return std::nullopt;
    const std::uint8_t function = head[1];
    if ((function & 0x80U) != 0) return kHeader + 1 + kCrcSize;  // exception code
    switch (function) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x11:  // report server id
        case 0x17:
            return CountedLength(head, 2);
        case 0x05:
        case 0x06:
        case 0x0F:
        case 0x10:
            return kHeader + 4 + kCrcSize;
        case 0x16:
            return kHeader + 6 + kCrcSize;
        default:
            return kHeader + 1 + kCrcSize;
    }
}

}  // namespace vr52
