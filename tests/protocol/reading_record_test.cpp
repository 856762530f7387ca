// The record inside the reply's registers, against the byte positions of the manual's reply
// table (the least significant byte of each number first).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "protocol/reading_record.h"

namespace vr52::test {
namespace {

// Checks how positions in the record map to bytes of the reply, first field by field and then over
// the whole record. The two bytes of each register are swapped, so the four bytes of the volume,
// lowest first, stand at reply bytes 8, 7, 10 and 9.
TEST(ReadingRecord, FieldsStandAtTheReplyBytesOfTheManualsTable) {
    struct Case {
        std::string field;
        std::size_t at;
        std::vector<std::size_t> replyBytes;
    };
    const std::vector<Case> cases{
        {"time minor", kTimeMinorAt, {4}},
        {"time major", kTimeMajorAt, {3, 6}},
        {"volume", kVolumeAt, {8, 7, 10, 9}},
        {"flow rate", kFlowRateAt, {12, 11, 14}},
        {"temperature", kTemperatureAt, {13, 16, 15}},
        {"pressure", kPressureAt, {18, 17, 20}},
        {"frequency", kFrequencyAt, {19, 22, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        for (std::size_t i = 0; i < c.replyBytes.size(); ++i) {
            EXPECT_EQ(ReplyOffsetOf(c.at + i), c.replyBytes[i]) << "byte " << i;
        }
    }
}

TEST(ReadingRecord, FillsExactlyTheTwentyRegisterBytes) {
    // One counter for each of the 25 reply bytes; at() throws if an offset falls outside the
    // reply.
    std::vector<int> uses(25, 0);
    for (std::size_t at = 0; at < kRecordSize; ++at) ++uses.at(ReplyOffsetOf(at));
    for (std::size_t offset = 0; offset < uses.size(); ++offset) {
        // A count of 1 rules out two record positions sharing a byte, and 0 keeps the header and
        // the CRC out of the record.
        EXPECT_EQ(uses[offset], offset >= 3 && offset < 23 ? 1 : 0) << "reply byte " << offset;
    }
}

}  // namespace
}  // namespace vr52::test
