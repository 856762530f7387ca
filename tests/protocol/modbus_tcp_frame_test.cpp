// Modbus TCP frames. The expected frames are worked by hand from the Modbus application
// protocol and its TCP/IP implementation guide (MBAP header: transaction id, protocol id 0,
// length of unit id and PDU, unit id; no CRC); the RTU CRCs come from an independent
// CRC-16/MODBUS generator. The textbook frames are the guide's "read holding registers" example
// for unit 0x11 (registers 0x006B to 0x006D).
#include "protocol/modbus_tcp_frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/crc16.h"
#include "protocol/modbus_tcp_stream.h"
#include "support/frame_text.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

std::string TextOf(const std::optional<Bytes>& frame) {
    return frame ? FrameText(*frame) : "nullopt";
}

// The worked example's reply PDU: function, byte count, the ten registers.
const Bytes kWorkedReplyPdu(kWorkedReply.begin() + 1, kWorkedReply.end() - 2);

struct Carried {
    const char* name;
    Bytes rtu;
    std::uint16_t transactionId;
    Bytes modbusTcp;
};

const Carried kCarried[] = {
    {"worked request",
     kWorkedRequest,
     0x0001,
     {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x01, 0x04, 0x00, 0x0A}},
    {"textbook request",
     {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87},
     0xABCD,
     {0xAB, 0xCD, 0x00, 0x00, 0x00, 0x06, 0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}},
    {"worked reply, 23 bytes after the length", kWorkedReply, 0xFFFF,
     Joined({0xFF, 0xFF, 0x00, 0x00, 0x00, 0x17, 0x01}, kWorkedReplyPdu)},
    {"textbook reply",
     {0x11, 0x03, 0x06, 0xAE, 0x41, 0x56, 0x52, 0x43, 0x40, 0x49, 0xAD},
     0x0005,
     {0x00, 0x05, 0x00, 0x00, 0x00, 0x09, 0x11, 0x03, 0x06, 0xAE, 0x41, 0x56, 0x52, 0x43, 0x40}},
    {"exception reply",
     {0x01, 0x83, 0x02, 0xC0, 0xF1},
     0x1234,
     {0x12, 0x34, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02}},
    {"function without data, the shortest frame",
     {0x01, 0x07, 0x41, 0xE2},
     0x0100,
     {0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, 0x07}},
};

TEST(ModbusTcpFrame, CarriesAnRtuFrameAndGivesItBack) {
    for (const Carried& c : kCarried) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextOf(ModbusTcpFromRtu(c.rtu, c.transactionId)), FrameText(c.modbusTcp));
        EXPECT_EQ(TextOf(RtuFromModbusTcp(c.modbusTcp)), FrameText(c.rtu));
        EXPECT_EQ(ModbusTcpTransactionId(c.modbusTcp), c.transactionId);
        const ModbusTcpFrameSize size = ModbusTcpFrameLength(c.modbusTcp);
        EXPECT_EQ(size.header, ModbusTcpHeader::Complete);
        EXPECT_EQ(size.bytes, c.modbusTcp.size());
    }
}

// An RTU frame of `bytes` bytes with a CRC that fits: the length's boundaries only.
Bytes RtuFrameOf(std::size_t bytes) {
    Bytes frame(bytes - 2, 0x55);
    frame[0] = 0x01;
    frame[1] = 0x10;
    const std::uint16_t crc = Crc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

TEST(ModbusTcpFrame, RefusesWhatIsNoRtuFrame) {
    Bytes badCrc = kWorkedRequest;
    badCrc.back() ^= 0x01;
    const struct {
        const char* name;
        Bytes rtu;
        bool carried;
    } cases[] = {
        {"nothing", {}, false},
        {"address, function and one CRC byte", {0x01, 0x07, 0x41}, false},
        {"a CRC that does not fit", badCrc, false},
        {"256 bytes, the longest", RtuFrameOf(256), true},
        {"257 bytes", RtuFrameOf(257), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Bytes> frame = ModbusTcpFromRtu(c.rtu, 7);
        EXPECT_EQ(frame.has_value(), c.carried);
        if (frame) {
            EXPECT_EQ(frame->size(), 7 + 253U);
            EXPECT_EQ(TextOf(RtuFromModbusTcp(*frame)), FrameText(c.rtu));
        }
    }
}

// A header with length `length` and protocol id `protocol`, nothing after it.
Bytes Header(std::uint16_t length, std::uint16_t protocol = 0) {
    return {0x00,
            0x09,
            static_cast<std::uint8_t>(protocol >> 8),
            static_cast<std::uint8_t>(protocol & 0xFF),
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length & 0xFF),
            0x01};
}

TEST(ModbusTcpFrame, MeasuresTheFrameOnceItsHeaderHasCome) {
    const struct {
        const char* name;
        Bytes received;
        ModbusTcpHeader header;
        std::size_t bytes;
    } cases[] = {
        {"nothing", {}, ModbusTcpHeader::Incomplete, 0},
        {"six bytes of a header",
         {0x00, 0x09, 0x00, 0x00, 0x00, 0x06},
         ModbusTcpHeader::Incomplete,
         0},
        {"a header alone", Header(6), ModbusTcpHeader::Complete, 12},
        {"a header and part of its PDU", Joined(Header(6), {0x03, 0x01}), ModbusTcpHeader::Complete,
         12},
        {"a header and more than its frame", Joined(Header(2), {0x07, 0x00, 0x09}),
         ModbusTcpHeader::Complete, 8},
        {"length 0", Header(0), ModbusTcpHeader::NoPdu, 0},
        {"length 1: a unit id without a function", Header(1), ModbusTcpHeader::NoPdu, 0},
        {"length 254: the longest PDU", Header(254), ModbusTcpHeader::Complete, 260},
        {"length 255", Header(255), ModbusTcpHeader::PduTooLong, 0},
        {"length 0xFFFF", Header(0xFFFF), ModbusTcpHeader::PduTooLong, 0},
        {"protocol id 1", Header(6, 1), ModbusTcpHeader::NotModbus, 0},
        {"protocol id 0x0100", Header(6, 0x0100), ModbusTcpHeader::NotModbus, 0},
        // What a gateway in transparent mode sends back: an RTU reply read as a header.
        {"an RTU reply", kWorkedReply, ModbusTcpHeader::NotModbus, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModbusTcpFrameSize size = ModbusTcpFrameLength(c.received);
        EXPECT_EQ(size.header, c.header);
        EXPECT_EQ(size.bytes, c.bytes);
    }
}

TEST(ModbusTcpFrame, GivesAnRtuFrameOnlyForOneWholeFrame) {
    const Bytes whole = kCarried[0].modbusTcp;
    Bytes wrongProtocol = whole;
    wrongProtocol[3] = 0x01;
    const struct {
        const char* name;
        Bytes frame;
    } cases[] = {
        {"one byte short", Bytes(whole.begin(), whole.end() - 1)},
        {"one byte more", Joined(whole, {0x00})},
        {"the header alone", Bytes(whole.begin(), whole.begin() + 7)},
        {"another protocol", wrongProtocol},
        {"length 1", Header(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextOf(RtuFromModbusTcp(c.frame)), "nullopt");
    }
}

// The worked reply for transaction 0x0007, and one for 0x0006 with other values before it.
const Bytes kAnswer7 = Joined({0x00, 0x07, 0x00, 0x00, 0x00, 0x17},
                              Bytes(kWorkedReply.begin(), kWorkedReply.end() - 2));
const Bytes kLate6 = [] {
    Bytes frame = Joined({0x00, 0x06, 0x00, 0x00, 0x00, 0x17},
                         Bytes(kWorkedReply.begin(), kWorkedReply.end() - 2));
    frame[9] = 0x99;
    return frame;
}();

std::string AnswersText(const std::vector<Bytes>& answers) {
    std::string text;
    for (const Bytes& answer : answers) {
        text += '[';
        text += FrameText(answer);
        text += ']';
    }
    return text;
}

// Wherever TCP cuts the stream, the same answer comes out, once, and the late frame before it
// is skipped and counted.
TEST(ModbusTcpStream, TakesTheAnswerApartFromWhatComesBeforeItWhereverTheStreamIsCut) {
    const Bytes stream = Joined(kLate6, kAnswer7);
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        ModbusTcpStream taker;
        taker.Await(7);
        std::vector<Bytes> answers = taker.Take(std::span(stream).first(cut));
        for (Bytes& answer : taker.Take(std::span(stream).subspan(cut))) answers.push_back(answer);
        EXPECT_EQ(AnswersText(answers), AnswersText({kWorkedReply}));
        EXPECT_EQ(taker.SkippedBytes(), kLate6.size());
        EXPECT_EQ(taker.Fault(), ModbusTcpHeader::Complete);
        EXPECT_TRUE(taker.PartialAnswer().empty());
    }
}

TEST(ModbusTcpStream, CountsSkippedBytesPerRequestAndFramesNothingBeforeTheFirst) {
    ModbusTcpStream taker;
    EXPECT_TRUE(taker.Take(kAnswer7).empty());
    EXPECT_EQ(taker.SkippedBytes(), kAnswer7.size());
    taker.Await(7);
    EXPECT_EQ(taker.SkippedBytes(), 0U);
    // Part of a late frame: its header and three bytes count already.
    EXPECT_TRUE(taker.Take(std::span(kLate6).first(10)).empty());
    EXPECT_EQ(taker.SkippedBytes(), 10U);
}

// What came of the answer under way, for a connection that ends in it: unit id and PDU so far.
TEST(ModbusTcpStream, GivesThePartOfAnAnswerUnderWay) {
    const struct {
        std::size_t received;
        Bytes part;
    } cases[] = {
        {6, {}},
        {7, {0x01}},
        {16, Bytes(kWorkedReply.begin(), kWorkedReply.begin() + 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received);
        ModbusTcpStream taker;
        taker.Await(7);
        EXPECT_TRUE(taker.Take(std::span(kAnswer7).first(c.received)).empty());
        EXPECT_EQ(FrameText(taker.PartialAnswer()), FrameText(c.part));
    }
}

// A refused header leaves no frame bounds: nothing after it is taken, not even an answer.
TEST(ModbusTcpStream, RefusedHeaderEndsTheStream) {
    const struct {
        const char* name;
        Bytes header;
        ModbusTcpHeader fault;
    } cases[] = {
        {"protocol id 1", Header(6, 1), ModbusTcpHeader::NotModbus},
        {"length 1", Header(1), ModbusTcpHeader::NoPdu},
        {"length 255", Header(255), ModbusTcpHeader::PduTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModbusTcpStream taker;
        taker.Await(7);
        EXPECT_TRUE(taker.Take(Joined(c.header, kAnswer7)).empty());
        EXPECT_EQ(taker.Fault(), c.fault);
        EXPECT_TRUE(taker.Take(kAnswer7).empty());
    }
}

}  // namespace
}  // namespace vr52::test
