// Where Modbus RTU frames end, for the functions libmodbus serves.
#include "rtu_frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace vr52::test {
namespace {

// head holds the bytes seen so far; request and reply are the whole frame's length, CRC included,
// or nullopt while head does not settle it.
struct LengthCase {
    const char* name;
    std::vector<std::uint8_t> head;
    std::optional<std::size_t> request;
    std::optional<std::size_t> reply;
};

TEST(RtuFrameLength, FollowsTheFunctionCode) {
    // Read as a reply, the third byte 0x14 gives 3 + 20 + 2 = 25. The request to write multiple
    // registers has its byte count at index 6, so 7 + 4 + 2 = 13; until that byte is in, the
    // length stays open.
    const LengthCase cases[] = {
        {"nothing yet", {}, std::nullopt, std::nullopt},
        {"address only", {0x01}, std::nullopt, std::nullopt},
        {"read holding registers", {0x01, 0x03}, 8, std::nullopt},
        {"read holding registers, 20 bytes", {0x01, 0x03, 0x14}, 8, 25},
        {"read coils", {0x01, 0x01, 0x02}, 8, 7},
        {"write single register", {0x01, 0x06}, 8, 8},
        {"write multiple registers, count not yet seen",
         {0x01, 0x10, 0x01, 0x04, 0x00, 0x02},
         std::nullopt,
         8},
        {"write multiple registers, 4 bytes", {0x01, 0x10, 0x01, 0x04, 0x00, 0x02, 0x04}, 13, 8},
        {"exception", {0x01, 0x83, 0x02}, 4, 5},
        {"report server id", {0x01, 0x11, 0x03}, 4, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RequestFrameLength(c.head), c.request);
        EXPECT_EQ(ReplyFrameLength(c.head), c.reply);
    }
}

}  // namespace
}  // namespace vr52::test
