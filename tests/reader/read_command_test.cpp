// The read command against a fake port and an injected clock: the order of its steps, the
// closing on every way out, the pause and the bound on the wait for the reply. Reply bytes and
// expected texts are the worked example of the meter's documentation.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <typeinfo>

#include "fake_read_parts.h"
#include "protocol/crc16.h"
#include "protocol/errors.h"
#include "reader/read_command.h"
#include "support/worked_example.h"

namespace vr52::testing {
namespace {

Bytes WithCrc(Bytes reply) {
    const std::uint16_t crc = Crc16(reply.data(), 23);
    reply[23] = static_cast<std::uint8_t>(crc & 0xFF);
    reply[24] = static_cast<std::uint8_t>(crc >> 8);
    return reply;
}

// A port, clock and window wired together, the fields holding old texts.
struct Rig {
    explicit Rig(milliseconds start = milliseconds(1100)) : clock(start) {
        for (std::size_t i = 0; i < kReadingFields.size(); ++i) {
            window.fields[kReadingFields[i]] = kOldTexts[i];
        }
    }
    std::vector<std::string> Fields() const {
        std::vector<std::string> texts;
        for (const ReadingField field : kReadingFields) texts.push_back(window.fields.at(field));
        return texts;
    }

    std::vector<std::string> log;
    FakeClock clock;
    FakePort port{clock, log};
    FakeWindow window{port, log};
};

class ReadCommandTest : public ::testing::Test, protected Rig {};

TEST_F(ReadCommandTest, NormalReadRunsTheStepsInOrder) {
    window.portNumber = 3;
    port.reply = AllAt(milliseconds(20), kWorkedReply);

    btReadClick(window, clock);

    const std::vector<std::string> expected = {"SetComNumber 3",
                                               "Open",
                                               "SetBaud 19200",
                                               "SetParity pNone",
                                               "SetDataBits 8",
                                               "AddressText",
                                               "PutBlock 01 03 01 04 00 0A 85 F0",
                                               "txTime 4660:59",
                                               "txV 123456",
                                               "txQ 0.100",
                                               "txT -20.25",
                                               "txP 1.500",
                                               "txF 50.000",
                                               "Close"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(port.Open());
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(ReadCommandTest, OpenPortEndsAtOnceWithItsMessage) {
    port.SetOpen(true);
    log.clear();
    const int callsBefore = port.portCalls;

    btReadClick(window, clock);

    EXPECT_EQ(log, std::vector<std::string>{"Message COM-порт уже кем-то используется. Извините."});
    EXPECT_EQ(port.portCalls, callsBefore);
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(Fields(), kOldTexts);
}

TEST_F(ReadCommandTest, ClickHandledWhileClosingFindsThePortInUse) {
    port.reply = AllAt(milliseconds(20), kWorkedReply);
    int nestedRuns = 0;
    port.whileClosing = [&] {
        ++nestedRuns;
        ASSERT_TRUE(port.Open()) << "the port must still count as open while it closes";
        btReadClick(window, clock);
    };

    btReadClick(window, clock);

    EXPECT_EQ(nestedRuns, 1);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Close");
    EXPECT_EQ(log.back(), "Message COM-порт уже кем-то используется. Извините.");
    EXPECT_EQ(Fields(), kWorkedTexts);
    EXPECT_FALSE(port.Open());
}

// Every way out of the command: what the user is told, what the fields keep, and that the
// port ends closed with the error passed on unchanged.
struct WayOut {
    const char* name;
    std::function<void(FakePort&, FakeWindow&)> setUp;
    std::string errorType;  // empty: no error escapes
    std::string error;
    std::vector<std::string> messages;
    std::vector<std::string> fields;
    bool sends;
    bool opens = true;
};

std::string TypeName(const std::type_info& type) {
    return type.name();
}

TEST(ReadCommandWaysOutTest, EveryWayOutLeavesThePortClosed) {
    Bytes otherDevice = kWorkedReply;  // address 2, function 3, the CRC that then fits
    otherDevice[0] = 0x02;
    otherDevice[23] = 0xDF;
    otherDevice[24] = 0x31;
    Bytes wrongBoth = kWorkedReply;
    wrongBoth[0] = 0x02;
    wrongBoth[1] = 0x04;
    Bytes badCrc = kWorkedReply;
    badCrc[24] = 0xD5;
    Bytes snanTemperature = kWorkedReply;  // Float24 (01, 00, FF) in bytes 13, 16, 15
    snanTemperature[13] = 0x01;
    snanTemperature[16] = 0x00;
    snanTemperature[15] = 0xFF;
    const Bytes tenBytes(kWorkedReply.begin(), kWorkedReply.begin() + 10);
    const std::vector<std::string> threeNew = {kWorkedTexts[0], kWorkedTexts[1], kWorkedTexts[2],
                                               kOldTexts[3],    kOldTexts[4],    kOldTexts[5]};
    const std::string convertError = TypeName(typeid(EConvertError));
    const std::string portError = TypeName(typeid(EComPortError));
    const std::string rejected = "Упс. Не то что-то считалось";
    auto replying = [](Bytes bytes) {
        return
            [bytes](FakePort& port, FakeWindow&) { port.reply = AllAt(milliseconds(20), bytes); };
    };
    auto typing = [](std::string text) {
        return [text](FakePort& port, FakeWindow& window) {
            port.reply = AllAt(milliseconds(20), kWorkedReply);
            window.addressText = text;
        };
    };

    const std::vector<WayOut> cases = {
        {"reply from another address", replying(otherDevice), "", "", {}, kWorkedTexts, true},
        {"CRC does not fit", replying(badCrc), "", "", {rejected}, kOldTexts, true},
        {"address and function wrong",
         replying(WithCrc(wrongBoth)),
         "",
         "",
         {rejected},
         kOldTexts,
         true},
        {"ten bytes only",
         replying(tenBytes),
         "",
         "",
         {"Прибор не ответил (получено байт: 10 из 25)"},
         kOldTexts,
         true},
        {"no reply",
         replying({}),
         "",
         "",
         {"Прибор не ответил (получено байт: 0 из 25)"},
         kOldTexts,
         true},
        {"signalling NaN in temperature",
         replying(WithCrc(snanTemperature)),
         TypeName(typeid(EInvalidOp)),
         "Invalid floating point operation",
         {},
         threeNew,
         true},
        {"space after the address",
         typing("1 "),
         convertError,
         "'1 ' is not a valid integer value",
         {},
         kOldTexts,
         false},
        {"empty address",
         typing(""),
         convertError,
         "'' is not a valid integer value",
         {},
         kOldTexts,
         false},
        {"line hangs up in the reply",
         [](FakePort& port, FakeWindow&) {
             port.reply = AllAt(milliseconds(20), kWorkedReply);
             port.hangUpAfter = 10;
         },
         portError,
         "line lost",
         {},
         kOldTexts,
         true},
        {"line settings refused",
         [](FakePort& port, FakeWindow&) {
             port.settingsError = EComPortError(ComPortErrorKind::CannotOpen, "cannot set baud");
         },
         portError,
         "cannot set baud",
         {},
         kOldTexts,
         false},
        {"port cannot be opened",
         [](FakePort& port, FakeWindow&) {
             port.openError = EComPortError(ComPortErrorKind::NoSuchPort,
                                            "ie_BadId - Specified comport doesn't exist");
         },
         portError,
         "ie_BadId - Specified comport doesn't exist",
         {},
         kOldTexts,
         false,
         false},
    };

    for (const WayOut& row : cases) {
        SCOPED_TRACE(row.name);
        Rig rig{milliseconds(5000)};
        row.setUp(rig.port, rig.window);

        std::string errorType;
        std::string error;
        std::optional<ReadOutcome> returned;
        try {
            returned = btReadClick(rig.window, rig.clock);
        } catch (const std::exception& e) {
            errorType = TypeName(typeid(e));
            error = e.what();
        }

        EXPECT_EQ(errorType, row.errorType);
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(rig.window.messages, row.messages);
        // The outcome the window is told is the one the command returns; an error that
        // escapes tells none.
        if (returned) {
            ASSERT_EQ(rig.window.outcomes.size(), 1u);
            EXPECT_EQ(rig.window.outcomes[0].result, returned->result);
            EXPECT_EQ(returned->result == ReadResult::ValuesShown, row.messages.empty());
        } else {
            EXPECT_TRUE(rig.window.outcomes.empty());
        }
        EXPECT_EQ(rig.Fields(), row.fields);
        EXPECT_FALSE(rig.port.Open());
        EXPECT_EQ(rig.port.sent.empty(), !row.sends);
        // Closed once after a successful opening, never after a failed one; a message comes
        // before the closing.
        EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "Close"), row.opens ? 1 : 0);
        if (row.opens) {
            EXPECT_EQ(rig.log.back(), "Close");
        }
    }
}

TEST(ReadCommandTimingTest, PauseEndsMoreThan110AndAtMost165MsAfterTheRequest) {
    // Where the request falls within a 55 ms tick decides the pause.
    for (const int start : {1100, 1101, 1127, 1153, 1154}) {
        SCOPED_TRACE("request at " + std::to_string(start) + " ms");
        Rig rig{milliseconds(start)};
        rig.port.reply = AllAt(milliseconds(0), kWorkedReply);

        btReadClick(rig.window, rig.clock);

        ASSERT_TRUE(rig.port.sentAt && rig.port.firstLookAt);
        const auto pause = (*rig.port.firstLookAt - *rig.port.sentAt).count();
        EXPECT_GT(pause, 110);
        EXPECT_LE(pause, 165);
        // First moment of the tick after the expiry tick: (start tick + 2 + 1) ticks.
        EXPECT_EQ(pause, (start / 55 + 3) * 55 - start);
        EXPECT_EQ(rig.Fields(), kWorkedTexts);
    }
}

TEST(ReadCommandTimingTest, ReplyCountsOnlyWhenAllBytesCameWithinOneSecond) {
    struct Timing {
        const char* name;
        std::vector<Arrival> arrivals;
        std::vector<std::string> messages;
        milliseconds receiveEnds;  // after the request
    };
    auto lastAt = [](milliseconds last) {
        std::vector<Arrival> arrivals = AllAt(milliseconds(5), kWorkedReply);
        arrivals.back().after = last;
        return arrivals;
    };
    std::vector<Arrival> spaced;
    for (std::size_t i = 0; i < kWorkedReply.size(); ++i) {
        spaced.push_back({milliseconds(45 * static_cast<int>(i)), kWorkedReply[i]});
    }
    const std::vector<Timing> cases = {
        {"all during the pause", AllAt(milliseconds(1), kWorkedReply), {}, milliseconds(0)},
        {"last byte at 1000 ms", lastAt(milliseconds(1000)), {}, milliseconds(1000)},
        {"last byte at 1001 ms",
         lastAt(milliseconds(1001)),
         {"Прибор не ответил (получено байт: 24 из 25)"},
         milliseconds(1000)},
        // 45 ms apart: bytes 0 to 22 by 990 ms, byte 23 at 1035 ms.
        {"bytes spaced out",
         spaced,
         {"Прибор не ответил (получено байт: 23 из 25)"},
         milliseconds(1000)},
        {"silence", {}, {"Прибор не ответил (получено байт: 0 из 25)"}, milliseconds(1000)},
    };
    for (const Timing& row : cases) {
        SCOPED_TRACE(row.name);
        Rig rig{milliseconds(2000)};
        rig.port.reply = row.arrivals;

        btReadClick(rig.window, rig.clock);

        EXPECT_EQ(rig.window.messages, row.messages);
        EXPECT_EQ(rig.Fields(), row.messages.empty() ? kWorkedTexts : kOldTexts);
        ASSERT_TRUE(rig.port.sentAt && rig.port.firstLookAt);
        // All at once: the receive ends at the end of the pause.
        const milliseconds ends = row.receiveEnds == milliseconds(0)
                                      ? *rig.port.firstLookAt - *rig.port.sentAt
                                      : row.receiveEnds;
        EXPECT_EQ(rig.clock.Now() - *rig.port.sentAt, ends);
    }
}

TEST(ReceiveBytesTest, CountZeroLeavesThePortAlone) {
    std::vector<std::string> log;
    FakeClock clock{milliseconds(0)};
    FakePort port{clock, log};  // closed: any use would throw
    std::uint8_t buffer[1] = {0xAA};

    EXPECT_EQ(ReceiveBytes(port, 0, buffer, milliseconds(1000), clock), 0u);
    EXPECT_EQ(port.portCalls, 0);
    EXPECT_EQ(buffer[0], 0xAA);
}

}  // namespace
}  // namespace vr52::testing
