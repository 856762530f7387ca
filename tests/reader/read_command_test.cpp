// The read and the window's read button against a fake port and an injected clock: the order
// of the steps, the closing on every way out, what the outcome holds, the pause and the bound on
// the wait for the reply. Reply bytes and expected texts are the worked example of the meter's
// documentation.

#include <gtest/gtest.h>

#include <functional>
#include <span>

#include "fake_read_parts.h"
#include "protocol/crc16.h"
#include "protocol/errors.h"
#include "protocol/hex_text.h"
#include "reader/read_command.h"
#include "reader/read_meter.h"
#include "support/caught_error.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

// Drives the read through a fake port, clock and window that write into one shared log, so the
// order of steps across all three can be compared as a list. Most tests fill a Rig, set the reply
// or a failure on its port, then press the button with Click or call ReadMeter directly, and
// inspect the log, the fields and the outcome. Time is read from the fake clock, which makes the
// pause and the receive limit exact to the millisecond. WithCrc recomputes the CRC over the first
// 23 bytes, low byte first, so an altered reply is judged on its content alone; it needs a full
// 25-byte reply.
Bytes WithCrc(Bytes reply) {
    const std::uint16_t crc = Crc16(reply.data(), 23);
    reply[23] = static_cast<std::uint8_t>(crc & 0xFF);
    reply[24] = static_cast<std::uint8_t>(crc >> 8);
    return reply;
}

// A port, clock and window wired together, the fields holding old texts.
struct Rig {
    // The default start lies exactly on a 55 ms tick, since 1100 = 20 * 55.
    explicit Rig(milliseconds start = milliseconds(1100)) : clock(start) {
        // Known old texts let a test tell a field that was left alone from one that was written.
        for (std::size_t i = 0; i < kReadingFields.size(); ++i) {
            window.fields[kReadingFields[i]] = kOldTexts[i];
        }
    }
    // In the order of kReadingFields, so the result can be compared directly with kOldTexts and
    // kWorkedTexts.
    std::vector<std::string> Fields() const {
        std::vector<std::string> texts;
        for (const ReadingField field : kReadingFields) texts.push_back(window.fields.at(field));
        return texts;
    }
    // The read button pressed with the port and the address chosen.
    ReadOutcome Click() {
        // Port number and address are read at the moment of the click, so a test sets them
        // beforehand.
        return btReadClick(window, port, portNumber, addressText, {kReplyTimeout, '.'}, clock);
    }

    // The log and the clock must stay declared before the port and the window, which are built
    // from them: members are initialised in the order of declaration.
    std::vector<std::string> log;
    FakeClock clock;
    FakePort port{clock, log};
    FakeWindow window{log};
    int portNumber = 1;
    std::string addressText = "1";
};

// Each test gets a fresh Rig and uses its members by their bare names.
class ReadCommandTest : public ::testing::Test, protected Rig {};

TEST_F(ReadCommandTest, NormalReadRunsTheStepsInOrder) {
    portNumber = 3;
    port.reply = AllAt(milliseconds(20), kWorkedReply);

    Click();

    // Comparing the whole log also rules out extra steps. The line settings come after the opening
    // and before the request, and the fields are filled while the port is still open.
    const std::vector<std::string> expected = {"SetComNumber 3", "Open",
                                               "SetBaud 19200",  "SetParity pNone",
                                               "SetDataBits 8",  "PutBlock 01 03 01 04 00 0A 85 F0",
                                               "txTime 4660:59", "txV 123456",
                                               "txQ 0.100",      "txT -20.25",
                                               "txP 1.500",      "txF 50.000",
                                               "Close"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(port.Open());
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(ReadCommandTest, OpenPortEndsAtOnceWithItsMessage) {
    // Stands for a port that is already in use when the button is pressed.
    port.SetOpen(true);
    // Drops the entries of this preparation, so the log holds only what the click causes.
    log.clear();
    // Taken after the opening, so an equal count later shows that the click made no further
    // counted call on the port.
    const int callsBefore = port.portCalls;

    const ReadOutcome outcome = Click();

    EXPECT_EQ(log, std::vector<std::string>{"Message COM-порт уже кем-то используется. Извините."});
    EXPECT_EQ(port.portCalls, callsBefore);
    // A read that did not open the port must not close it either, or it would cut off the one in
    // progress.
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(Fields(), kOldTexts);
    EXPECT_EQ(outcome.result, ReadResult::PortInUse);
    EXPECT_TRUE(outcome.request.empty());
}

TEST_F(ReadCommandTest, ClickHandledWhileClosingFindsThePortInUse) {
    port.reply = AllAt(milliseconds(20), kWorkedReply);
    int nestedRuns = 0;
    // Simulates a click that is handled while the first read is closing its port, as can happen
    // when pending events run there.
    port.whileClosing = [&] {
        ++nestedRuns;
        ASSERT_TRUE(port.Open()) << "the port must still count as open while it closes";
        Click();
    };

    Click();

    // The nested click ends at the port in use and closes nothing, so the hook does not run again;
    // otherwise the clicks would nest without end.
    EXPECT_EQ(nestedRuns, 1);
    // Stops here on a short log, since the next check indexes the entry before the last.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Close");
    EXPECT_EQ(log.back(), "Message COM-порт уже кем-то используется. Извините.");
    // The nested click must not disturb the values that the first read has already shown.
    EXPECT_EQ(Fields(), kWorkedTexts);
    EXPECT_FALSE(port.Open());
}

// Every way out of the read: how it ended, what the user is told, what the fields keep, what
// the outcome holds, and that the port ends closed with the error kept unchanged.
struct WayOut {
    const char* name;
    std::function<void(Rig&)> setUp;
    ReadResult result;
    std::string errorType;  // empty: no error ended the read
    std::string error;
    // What the window was told directly. A read that ended with an error leaves this empty,
    // because its text travels in the error instead.
    std::vector<std::string> messages;
    std::vector<std::string> fields;
    // False when the read fails before the request goes out.
    bool sends;
    // False only when the opening itself fails, in which case no closing may follow.
    bool opens = true;
};

TEST(ReadCommandWaysOutTest, EveryWayOutLeavesThePortClosed) {
    Bytes otherDevice = kWorkedReply;  // address 2, function 3, the CRC that then fits
    otherDevice[0] = 0x02;
    otherDevice[23] = 0xDF;
    otherDevice[24] = 0x31;
    // Together with the reply from address 2 alone, this marks the limit of the check: a foreign
    // address with function 3 is accepted, while a foreign address with function 4 is rejected.
    // The row refits the CRC, so the CRC cannot be the cause.
    Bytes wrongBoth = kWorkedReply;
    wrongBoth[0] = 0x02;
    wrongBoth[1] = 0x04;
    // Changes only the last byte, so everything but the CRC still matches a good reply.
    Bytes badCrc = kWorkedReply;
    badCrc[24] = 0xD5;
    Bytes snanTemperature = kWorkedReply;  // Float24 (01, 00, FF) in bytes 13, 16, 15
    snanTemperature[13] = 0x01;
    snanTemperature[16] = 0x00;
    snanTemperature[15] = 0xFF;
    const Bytes tenBytes(kWorkedReply.begin(), kWorkedReply.begin() + 10);
    // Values are shown one by one as they are decoded. Temperature is the fourth, so the first
    // three fields are new and the rest keep their old texts.
    const std::vector<std::string> threeNew = {kWorkedTexts[0], kWorkedTexts[1], kWorkedTexts[2],
                                               kOldTexts[3],    kOldTexts[4],    kOldTexts[5]};
    const std::string convertError = "EConvertError";
    const std::string portError = "EComPortError";
    const std::string rejected = "Упс. Не то что-то считалось";
    // The returned function runs only when its row is set up, so it keeps its own copy of the
    // bytes.
    auto replying = [](Bytes bytes) {
        return [bytes](Rig& rig) { rig.port.reply = AllAt(milliseconds(20), bytes); };
    };
    // A good reply is prepared all the same, which leaves the typed address as the only possible
    // reason for a failure.
    auto typing = [](std::string text) {
        return [text](Rig& rig) {
            rig.port.reply = AllAt(milliseconds(20), kWorkedReply);
            rig.addressText = text;
        };
    };

    // Two kinds of failure are kept apart here: a missing or rejected reply gives a message and no
    // error, while a bad address, a port failure or an invalid value gives an error and no
    // message.
    const std::vector<WayOut> cases = {
        {"reply from another address",
         replying(otherDevice),
         ReadResult::ValuesShown,
         "",
         "",
         {},
         kWorkedTexts,
         true},
        {"CRC does not fit",
         replying(badCrc),
         ReadResult::ReplyRejected,
         "",
         "",
         {rejected},
         kOldTexts,
         true},
        {"address and function wrong",
         replying(WithCrc(wrongBoth)),
         ReadResult::ReplyRejected,
         "",
         "",
         {rejected},
         kOldTexts,
         true},
        {"ten bytes only",
         replying(tenBytes),
         ReadResult::NoReply,
         "",
         "",
         {"Прибор не ответил (получено байт: 10 из 25)"},
         kOldTexts,
         true},
        {"no reply",
         replying({}),
         ReadResult::NoReply,
         "",
         "",
         {"Прибор не ответил (получено байт: 0 из 25)"},
         kOldTexts,
         true},
        {"signalling NaN in temperature",
         replying(WithCrc(snanTemperature)),
         ReadResult::InvalidValue,
         "EInvalidOp",
         "Invalid floating point operation",
         {},
         threeNew,
         true},
        {"space after the address",
         typing("1 "),
         ReadResult::InvalidAddress,
         convertError,
         "'1 ' is not a valid integer value",
         {},
         kOldTexts,
         false},
        {"empty address",
         typing(""),
         ReadResult::InvalidAddress,
         convertError,
         "'' is not a valid integer value",
         {},
         kOldTexts,
         false},
        {"line hangs up in the reply",
         [](Rig& rig) {
             // The complete reply is on its way, so only the hang-up can cut it short after ten
             // bytes.
             rig.port.reply = AllAt(milliseconds(20), kWorkedReply);
             rig.port.hangUpAfter = 10;
         },
         ReadResult::PortFailed,
         portError,
         "line lost",
         {},
         kOldTexts,
         true},
        {"line settings refused",
         [](Rig& rig) {
             // The settings are made after the opening, so here the port must be closed although
             // nothing was sent.
             rig.port.settingsError =
                 EComPortError(ComPortErrorKind::CannotOpen, "cannot set baud");
         },
         ReadResult::PortFailed,
         portError,
         "cannot set baud",
         {},
         kOldTexts,
         false},
        {"port cannot be opened",
         [](Rig& rig) {
             // The opening fails, so neither a request nor a "Close" may appear.
             rig.port.openError = EComPortError(ComPortErrorKind::NoSuchPort,
                                                "ie_BadId - Specified comport doesn't exist");
         },
         ReadResult::PortFailed,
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
        row.setUp(rig);

        const ReadOutcome outcome = rig.Click();

        // The error the window raises is the one the step raised.
        const CaughtError error = Caught(outcome.error);
        EXPECT_EQ(outcome.result, row.result);
        EXPECT_EQ(error.type, row.errorType);
        EXPECT_EQ(error.message, row.error);
        // Whichever way the read failed, the outcome carries the text the user sees: the window's
        // message if there was one, else the text of the error.
        EXPECT_EQ(outcome.message, row.messages.empty() ? row.error : row.messages.front());
        EXPECT_EQ(rig.window.messages, row.messages);
        EXPECT_EQ(rig.Fields(), row.fields);
        // The fields shown are the ones decoded, in order.
        std::size_t shown = 0;
        while (shown < row.fields.size() && row.fields[shown] == kWorkedTexts[shown]) ++shown;
        EXPECT_EQ(outcome.decoded, shown);
        // The bytes that went out and those that came, also when the line failed midway.
        EXPECT_EQ(outcome.request, rig.port.sent);
        // Rebuilds what the port really handed out. After the hang-up these are the ten bytes
        // before the loss, and the outcome must still hold them.
        Bytes taken;
        for (std::size_t i = 0; i < rig.port.taken; ++i) taken.push_back(rig.port.reply[i].byte);
        EXPECT_EQ(outcome.reply, taken);
        EXPECT_FALSE(rig.port.Open());
        // Bad addresses, refused settings and a failed opening must all leave the line untouched.
        EXPECT_EQ(rig.port.sent.empty(), !row.sends);
        // Closed once after a successful opening, never after a failed one; a message comes
        // before the closing.
        EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "Close"), row.opens ? 1 : 0);
        if (row.opens) {
            EXPECT_EQ(rig.log.back(), "Close");
        }
    }
}

// All five starts lie in tick 20, which covers 1100 to 1154 ms, so every pause ends at 23 * 55 =
// 1265 ms. That gives 165 ms for a request at 1100 and 111 ms for one at 1154, the two extremes of
// the range.
TEST(ReadCommandTimingTest, PauseEndsMoreThan110AndAtMost165MsAfterTheRequest) {
    // Where the request falls within a 55 ms tick decides the pause.
    for (const int start : {1100, 1101, 1127, 1153, 1154}) {
        SCOPED_TRACE("request at " + std::to_string(start) + " ms");
        Rig rig{milliseconds(start)};
        // The whole reply is there at once, so nothing but the pause can delay the first look at
        // it.
        rig.port.reply = AllAt(milliseconds(0), kWorkedReply);

        rig.Click();

        // Both moments are optional and stay empty if the read never got that far.
        ASSERT_TRUE(rig.port.sentAt && rig.port.firstLookAt);
        const auto pause = (*rig.port.firstLookAt - *rig.port.sentAt).count();
        EXPECT_GT(pause, 110);
        // The integer division finds the tick of the request: for 1127 it is 20, which gives 1265
        // - 1127 = 138 ms.
        EXPECT_LE(pause, 165);
        // First moment of the tick after the expiry tick: (start tick + 2 + 1) ticks.
        EXPECT_EQ(pause, (start / 55 + 3) * 55 - start);
        EXPECT_EQ(rig.Fields(), kWorkedTexts);
    }
}

// The second counts from the request, not from the end of the pause, and its last millisecond
// still belongs to it: a byte at 1000 ms is taken, one at 1001 ms is not.
TEST(ReadCommandTimingTest, ReplyCountsOnlyWhenAllBytesCameWithinOneSecond) {
    struct Timing {
        const char* name;
        std::vector<Arrival> arrivals;
        std::vector<std::string> messages;
        milliseconds receiveEnds;  // after the request
    };
    // Moves only the last byte; the other 24 arrive after 5 ms, well within the pause.
    auto lastAt = [](milliseconds last) {
        std::vector<Arrival> arrivals = AllAt(milliseconds(5), kWorkedReply);
        arrivals.back().after = last;
        return arrivals;
    };
    // A steady trickle must not extend the limit: each gap is short, but the whole reply would
    // need 24 * 45 = 1080 ms.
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
        // The request goes out in tick 36 (2000 / 55), so the pause ends at 39 * 55 = 2145 ms, 145
        // ms after it.
        Rig rig{milliseconds(2000)};
        rig.port.reply = row.arrivals;

        rig.Click();

        EXPECT_EQ(rig.window.messages, row.messages);
        // An incomplete reply changes no field, even when 24 of the 25 bytes came.
        EXPECT_EQ(rig.Fields(), row.messages.empty() ? kWorkedTexts : kOldTexts);
        ASSERT_TRUE(rig.port.sentAt && rig.port.firstLookAt);
        // All at once: the receive ends at the end of the pause.
        const milliseconds ends = row.receiveEnds == milliseconds(0)
                                      ? *rig.port.firstLookAt - *rig.port.sentAt
                                      : row.receiveEnds;
        // The clock must not move after the receive, so its reading after the click is the moment
        // the receive ended.
        EXPECT_EQ(rig.clock.Now() - *rig.port.sentAt, ends);
    }
}

// Logs the hooks into the port's log, so that their order against the port's steps shows.
class LoggingObserver final : public ReadObserver {
  public:
    // Keeps a reference, so the log must outlive the observer.
    explicit LoggingObserver(std::vector<std::string>& log) : log_(log) {}
    void Sent(std::span<const std::uint8_t> bytes) override {
        log_.push_back("Sent " + HexText(bytes));
    }
    void Received(std::span<const std::uint8_t> bytes) override {
        log_.push_back("Received " + std::to_string(bytes.size()));
    }
    void Phase(ReadPhase phase, std::chrono::microseconds took) override {
        log_.push_back("Phase " + std::to_string(static_cast<int>(phase)));
        // The duration is only checked for its sign and stays out of the log, which is compared
        // text by text.
        EXPECT_GE(took.count(), 0);
    }
    void Ended(const ReadOutcome& outcome) override {
        log_.push_back("Ended " + std::to_string(static_cast<int>(outcome.result)));
    }

  private:
    std::vector<std::string>& log_;
};

TEST(ReadMeterTest, OutcomeHoldsTheBytesTheValuesAndTheTextsOfTheWorkedExample) {
    Rig rig;
    rig.port.reply = AllAt(milliseconds(20), kWorkedReply);
    LoggingObserver observer(rig.log);

    // Port 2 and the decimal comma differ from what Click passes by default, so both must really
    // reach the log and the texts.
    const ReadOutcome outcome =
        ReadMeter(rig.port, 2, "1", {kReplyTimeout, ','}, &observer, rig.clock);

    EXPECT_EQ(outcome.result, ReadResult::ValuesShown);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(outcome.request, kWorkedRequest);
    EXPECT_EQ(outcome.reply, kWorkedReply);
    // The documentation's values: 4660 h 59 min, 123456, about 0.1, -20.25, 1.5, 50.
    EXPECT_EQ(outcome.decoded, 6u);
    EXPECT_EQ(outcome.reading.timeMajor, 4660);
    EXPECT_EQ(outcome.reading.timeMinor, 59);
    EXPECT_EQ(outcome.reading.volume, 123456);
    // A binary float cannot hold 0.1 exactly, hence the tolerance. The other three are exact in
    // binary and are compared for equality.
    EXPECT_NEAR(outcome.reading.flowRate, 0.1, 1e-4);
    EXPECT_EQ(outcome.reading.temperature, -20.25f);
    EXPECT_EQ(outcome.reading.pressure, 1.5f);
    EXPECT_EQ(outcome.reading.frequency, 50.0f);
    // With the separator of the settings.
    const ReadingTexts commas = {"4660:59", "123456", "0,100", "-20,25", "1,500", "50,000"};
    EXPECT_EQ(outcome.texts, commas);
    // Each phase is reported when it ends, so "Phase 0" right after "Open" leaves the line
    // settings outside the opening time. "Ended" comes before "Close": an observer that shows a
    // message box there does so with the port still open, and only the closing phase is reported
    // after it.
    const std::vector<std::string> expected = {"SetComNumber 2",
                                               "Open",
                                               "Phase 0",
                                               "SetBaud 19200",
                                               "SetParity pNone",
                                               "SetDataBits 8",
                                               "PutBlock 01 03 01 04 00 0A 85 F0",
                                               "Sent 01 03 01 04 00 0A 85 F0",
                                               "Phase 1",
                                               "Phase 2",
                                               "Received 25",
                                               "Phase 3",
                                               "Ended 0",
                                               "Close",
                                               "Phase 4"};
    EXPECT_EQ(rig.log, expected);
}

TEST(ReadMeterTest, ErrorsComeBackInTheOutcomeWithTheirKindAndTexts) {
    // Without an observer, nothing is raised: the port error is kept as it was raised.
    Rig rig;
    rig.port.reply = AllAt(milliseconds(20), kWorkedReply);
    // Seven bytes are enough to show that the part received before the loss is kept, while no
    // value is decoded from it.
    rig.port.hangUpAfter = 7;

    const ReadOutcome outcome = ReadMeter(rig.port, 1, "1", {}, nullptr, rig.clock);

    EXPECT_EQ(outcome.result, ReadResult::PortFailed);
    EXPECT_EQ(outcome.portError, ComPortErrorKind::HungUp);
    EXPECT_EQ(outcome.message, "line lost");
    EXPECT_EQ(outcome.detail, "line lost");
    EXPECT_EQ(outcome.reply, Bytes(kWorkedReply.begin(), kWorkedReply.begin() + 7));
    EXPECT_EQ(outcome.decoded, 0u);
    ASSERT_TRUE(outcome.error);
    // Rethrowing shows that the error kept its type; an exception of another type would escape
    // this handler and fail the test.
    try {
        std::rethrow_exception(outcome.error);
    } catch (const EComPortError& error) {
        EXPECT_EQ(error.Kind(), ComPortErrorKind::HungUp);
    }
    EXPECT_FALSE(rig.port.Open());

    // The command line's longer text of a port error travels beside the window's.
    Rig opening;
    // The third argument is the longer text. It must arrive in the detail and leave the window's
    // message unchanged.
    opening.port.openError =
        EComPortError(ComPortErrorKind::PortBusy, "ie_Open - device already open", "held");
    const ReadOutcome busy = ReadMeter(opening.port, 1, "1", {}, nullptr, opening.clock);
    EXPECT_EQ(busy.portError, ComPortErrorKind::PortBusy);
    EXPECT_EQ(busy.message, "ie_Open - device already open");
    EXPECT_EQ(busy.detail, "held");
    EXPECT_TRUE(busy.request.empty());
}

// A line that hears its own request (a two-wire adapter): with skipEcho the exact echo is
// taken off before the reply and shown to the observer; bytes that are no such echo are the
// reply's own, so that the option never costs a read on a line that does not echo. Without it
// the echo is the reply's start and the read is rejected, as before.
TEST(ReadMeterEchoTest, AnExactEchoIsSkippedOnlyWhenAsked) {
    class EchoSeen final : public ReadObserver {
      public:
        void Echoed(std::span<const std::uint8_t> bytes) override {
            echoed.assign(bytes.begin(), bytes.end());
        }
        Bytes echoed;
    };
    Bytes echoThenReply = kWorkedRequest;
    echoThenReply.insert(echoThenReply.end(), kWorkedReply.begin(), kWorkedReply.end());
    // An echo the adapter spoilt in its last byte: its 8 bytes start the "reply".
    Bytes spoiltEcho = echoThenReply;
    spoiltEcho[7] ^= 0xFF;
    struct Row {
        const char* name;
        Bytes line;
        bool skipEcho;
        ReadResult result;
        Bytes reply;  // what the outcome holds as received
        bool echoSeen;
    };
    const Row rows[] = {
        {"echo skipped", echoThenReply, true, ReadResult::ValuesShown, kWorkedReply, true},
        {"no echo on the line", kWorkedReply, true, ReadResult::ValuesShown, kWorkedReply, false},
        {"echo not skipped", echoThenReply, false, ReadResult::ReplyRejected,
         Bytes(echoThenReply.begin(), echoThenReply.begin() + 25), false},
        {"spoilt echo", spoiltEcho, true, ReadResult::ReplyRejected,
         Bytes(spoiltEcho.begin(), spoiltEcho.begin() + 25), false},
        {"echo and silence", kWorkedRequest, true, ReadResult::NoReply, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.port.reply = AllAt(milliseconds(5), row.line);
        EchoSeen observer;
        ReadSettings settings;
        settings.skipEcho = row.skipEcho;
        const ReadOutcome outcome = ReadMeter(rig.port, 1, "1", settings, &observer, rig.clock);
        EXPECT_EQ(outcome.result, row.result);
        EXPECT_EQ(outcome.reply, row.reply);
        EXPECT_EQ(observer.echoed, row.echoSeen ? kWorkedRequest : Bytes());
        if (row.result == ReadResult::ValuesShown) {
            EXPECT_EQ(outcome.texts[0], kWorkedTexts[0]);
            EXPECT_EQ(outcome.texts[5], kWorkedTexts[5]);
        }
        // The echo and the reply share one bound: nothing waits past it.
        EXPECT_LE(rig.clock.Now(), *rig.port.sentAt + kReplyTimeout);
        EXPECT_FALSE(rig.port.Open());
    }
}

TEST(ReceiveBytesTest, CountZeroLeavesThePortAlone) {
    std::vector<std::string> log;
    FakeClock clock{milliseconds(0)};
    FakePort port{clock, log};  // closed: any use would throw
    // A recognisable value, so that a stray write into the buffer would show.
    std::uint8_t buffer[1] = {0xAA};

    // The closed port makes this strict: a count of zero must return before the port is asked for
    // anything.
    EXPECT_EQ(ReceiveBytes(port, 0, buffer, milliseconds(1000), clock), 0u);
    EXPECT_EQ(port.portCalls, 0);
    EXPECT_EQ(buffer[0], 0xAA);
}

}  // namespace
}  // namespace vr52::test
