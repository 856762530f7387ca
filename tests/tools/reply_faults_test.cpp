// Fault replies built from the reference reply. Expected frames come from the manual (the
// reply from address 2 and its CRC) or from the CRC property: a fitting CRC makes the CRC
// over the whole frame 0.
#include "reply_faults.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "protocol/crc16.h"
#include "protocol/read_reply.h"
#include "protocol/read_request.h"
#include "reference_frames.h"

namespace vr52::test {
namespace {

using test::kReferenceRegisters;
using test::kReferenceReply;
using test::ModbusTcpReplyFrom;

std::uint16_t CrcOverAll(const Bytes& frame) {
    return Crc16(frame.data(), frame.size());
}

// Asks the protocol's own check whether a reader that sent a request to address 1 would take the
// frame. ReadReply has a fixed size, so the length is compared before the copy: a longer frame
// would run past its end. A frame of another length counts as refused without reaching
// AcceptReply.
bool Accepted(const Bytes& frame) {
    ReadReply reply{};
    if (frame.size() != reply.size()) return false;
    std::copy(frame.begin(), frame.end(), reply.begin());
    return AcceptReply(BuildReadRequest(1), reply);
}

// The first count bytes of the reference reply. count may be 0, which gives an empty frame, and
// must not exceed the 25 bytes there are.
Bytes WithPrefix(std::size_t count) {
    return Bytes(kReferenceReply.begin(), kReferenceReply.begin() + static_cast<long>(count));
}

TEST(PlanReply, WithoutFaultsIsTheHonestReplyAtOnce) {
    const ReplyPlan plan = PlanReply(kReferenceReply, {}, false);
    EXPECT_EQ(plan.bytes, kReferenceReply);
    EXPECT_EQ(plan.delay.count(), 0);
    EXPECT_EQ(plan.spacing.count(), 0);
    EXPECT_FALSE(plan.hangUp);
    EXPECT_EQ(plan.description, "honest");
}

TEST(PlanReply, ReplyAddressRefitsTheCrc) {
    FaultOptions faults;
    faults.replyAddress = 2;
    Bytes expected = kReferenceReply;
    expected[0] = 0x02;
    // Bytes 23 and 24, the last two of the frame, hold the CRC. It covers the address, so changing
    // byte 0 alone would leave a frame with a wrong CRC.
    expected[23] = 0xDF;
    expected[24] = 0x31;
    EXPECT_EQ(PlanReply(kReferenceReply, faults, false).bytes, expected);
}

TEST(PlanReply, ReplyFunctionRefitsTheCrc) {
    FaultOptions faults;
    faults.replyFunction = 0x04;
    const Bytes bytes = PlanReply(kReferenceReply, faults, false).bytes;
    ASSERT_EQ(bytes.size(), kReferenceReply.size());
    EXPECT_EQ(bytes[1], 0x04);
    EXPECT_TRUE(std::equal(bytes.begin() + 2, bytes.end() - 2, kReferenceReply.begin() + 2));
    EXPECT_EQ(CrcOverAll(bytes), 0);
    // Still the addressed device, so the reader takes it whatever the function byte.
    EXPECT_TRUE(Accepted(bytes));
}

TEST(PlanReply, BadCrcInvertsTheCrcAfterAnyRefit) {
    FaultOptions faults;
    faults.badCrc = true;
    Bytes expected = kReferenceReply;
    // Each CRC byte is the reference's XOR 0xFF: 8B becomes 74 and D4 becomes 2B. With every bit
    // inverted, neither byte can stay right by chance.
    expected[23] = 0x74;
    expected[24] = 0x2B;
    const Bytes bytes = PlanReply(kReferenceReply, faults, false).bytes;
    EXPECT_EQ(bytes, expected);
    EXPECT_FALSE(Accepted(bytes));

    // badCrc is still set, so both faults act on one reply. The CRC is first refitted for address
    // 2, giving DF 31, and then inverted to 20 CE; in the other order the refit would make the CRC
    // fit again.
    faults.replyAddress = 2;
    expected[0] = 0x02;
    expected[23] = 0xDF ^ 0xFF;
    expected[24] = 0x31 ^ 0xFF;
    EXPECT_EQ(PlanReply(kReferenceReply, faults, false).bytes, expected);
}

TEST(PlanReply, ShortAndExtraChangeTheLength) {
    // Nothing, a single byte, and one byte less than the whole reply. A length of 0 is a fault of
    // its own and must not be taken for no cut at all.
    for (const std::size_t count : {0U, 1U, 24U}) {
        SCOPED_TRACE(count);
        FaultOptions faults;
        faults.shortLength = count;
        EXPECT_EQ(PlanReply(kReferenceReply, faults, false).bytes, WithPrefix(count));
    }
    FaultOptions faults;
    faults.extraBytes = 3;
    const Bytes bytes = PlanReply(kReferenceReply, faults, false).bytes;
    ASSERT_EQ(bytes.size(), 28U);
    // The extra bytes follow the complete reply, CRC included: 25 + 3 = 28. NoiseBytes repeats
    // itself for the same count, so the tail can be compared exactly.
    EXPECT_EQ(WithPrefix(25), Bytes(bytes.begin(), bytes.begin() + 25));
    EXPECT_EQ(Bytes(bytes.begin() + 25, bytes.end()), NoiseBytes(3));
}

TEST(PlanReply, HangsUpOnlyWhileAHangUpIsPending) {
    FaultOptions faults;
    faults.hangUpAfter = 10;
    // The last argument says whether a hang-up is still due. With it the reply is cut to
    // hangUpAfter bytes; without it the same faults give the whole reply.
    const ReplyPlan first = PlanReply(kReferenceReply, faults, true);
    EXPECT_TRUE(first.hangUp);
    EXPECT_EQ(first.bytes, WithPrefix(10));
    const ReplyPlan later = PlanReply(kReferenceReply, faults, false);
    EXPECT_FALSE(later.hangUp);
    EXPECT_EQ(later.bytes, kReferenceReply);
}

TEST(PlanReply, SilentSendsNothingWhateverElseIsAsked) {
    FaultOptions faults;
    faults.silent = true;
    faults.extraBytes = 5;
    faults.hangUpAfter = 3;
    // Passing true makes a hang-up due, so hangUp staying false is the work of silent and not of a
    // missing hang-up.
    const ReplyPlan plan = PlanReply(kReferenceReply, faults, true);
    EXPECT_TRUE(plan.bytes.empty());
    EXPECT_FALSE(plan.hangUp);
    EXPECT_EQ(plan.description, "silent");
}

// The pauses go with the bytes of any other fault, and the log says both.
TEST(PlanReply, PausesGoWithAShortReplyAndAreLogged) {
    FaultOptions faults;
    faults.delay = std::chrono::milliseconds(120);
    faults.spacing = std::chrono::milliseconds(7);
    faults.shortLength = 10;
    const ReplyPlan plan = PlanReply(kReferenceReply, faults, false);
    EXPECT_EQ(plan.bytes, WithPrefix(10));
    EXPECT_EQ(plan.delay, std::chrono::milliseconds(120));
    EXPECT_EQ(plan.spacing, std::chrono::milliseconds(7));
    EXPECT_NE(plan.description.find("delay 120 ms"), std::string::npos) << plan.description;
    EXPECT_NE(plan.description.find("spacing 7 ms"), std::string::npos) << plan.description;
}

// A Modbus TCP reply has its address in the unit id (byte 6) and no CRC: the faults act on
// that frame, each leaving every other byte as it was.
TEST(PlanReply, ActsOnAModbusTcpReplyWhereItsFieldsStand) {
    const Bytes honest = ModbusTcpReplyFrom(0x1234, 1, kReferenceRegisters);
    ASSERT_EQ(honest.size(), 29U);
    auto with = [&honest](std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
        Bytes bytes = honest;
        for (const auto& [at, value] : changes) bytes[at] = value;
        return bytes;
    };
    auto prefix = [&honest](std::size_t count) {
        return Bytes(honest.begin(), honest.begin() + static_cast<long>(count));
    };
    Bytes extra = honest;
    const Bytes noise = NoiseBytes(2);
    extra.insert(extra.end(), noise.begin(), noise.end());
    // Descriptions are compared whole: numbers appear in decimal, so 0x83 reads 131, and two
    // faults are joined by a comma, address first.
    const struct {
        const char* name;
        FaultOptions faults;
        Bytes expected;
        const char* description;
    } cases[] = {
        {"none", {}, honest, "honest"},
        {"reply address", {.replyAddress = 9}, with({{6, 0x09}}), "reply unit id 9"},
        {"reply function", {.replyFunction = 0x83}, with({{7, 0x83}}), "reply function 131"},
        {"both",
         {.replyAddress = 2, .replyFunction = 4},
         with({{6, 2}, {7, 4}}),
         "reply unit id 2, reply function 4"},
        // No CRC to spoil: the frame is left alone (the options refuse the pair).
        {"bad CRC", {.badCrc = true}, honest, "honest"},
        {"short", {.shortLength = 28}, prefix(28), "short, 28 bytes"},
        {"extra", {.extraBytes = 2}, extra, "2 extra bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplyPlan plan = PlanReply(honest, c.faults, false, ReaderFraming::ModbusTcp);
        EXPECT_EQ(plan.bytes, c.expected);
        EXPECT_EQ(plan.description, c.description);
    }
    FaultOptions hangUp;
    // Seven bytes end with the unit id, so the line drops right after the header and before the
    // function byte.
    hangUp.hangUpAfter = 7;
    const ReplyPlan plan = PlanReply(honest, hangUp, true, ReaderFraming::ModbusTcp);
    EXPECT_TRUE(plan.hangUp);
    EXPECT_EQ(plan.bytes, prefix(7));
}

TEST(NoiseBytes, IsTheSameEachTimeAndNotConstant) {
    const Bytes noise = NoiseBytes(64);
    EXPECT_EQ(noise, NoiseBytes(64));
    EXPECT_EQ(Bytes(noise.begin(), noise.begin() + 8), NoiseBytes(8));
    // adjacent_find returns the end when no two neighbours are equal, which asks for more than
    // bytes that are not constant.
    EXPECT_TRUE(std::adjacent_find(noise.begin(), noise.end()) == noise.end());
}

}  // namespace
}  // namespace vr52::test
