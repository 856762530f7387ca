// The read button's read end to end: the real serial-port layer on a pseudo-terminal, answered by
// the device simulator (whose honest replies come from libmodbus). Expected bytes and texts
// are those of the meter's documentation; the simulator's log shows what went on the wire.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string_view>

#include "port/port_assignment.h"
#include "port/system_port.h"
#include "protocol/errors.h"
#include "reader/read_command.h"
#include "support/caught_error.h"
#include "support/child_process.h"
#include "support/sim_process.h"
#include "support/worked_example.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

const std::string kRequestTo1 = "01 03 01 04 00 0A 85 F0";
const std::string kRejected = "Упс. Не то что-то считалось";
constexpr char kMissingDevice[] = "/dev/vr52-no-such-port";

// The simulator, started on its readiness line and stopped by its process id, with the
// requests that its log shows.
class Simulator {
  public:
    explicit Simulator(const std::vector<std::string>& options = {}) : process_(options) {}

    const std::string& Device() const { return process_.DevicePath(); }
    std::size_t LogSize() const { return process_.LogSize(); }

    // Waits until `count` requests are logged (a request is logged before it is answered)
    // and returns all of them, as hex.
    std::vector<std::string> WaitForRequests(std::size_t count) {
        while (true) {
            const std::size_t from = process_.LogSize();
            std::vector<std::string> requests = Parse(process_.Log());
            if (requests.size() >= count || !process_.WaitForLog("request ", from)) {
                return requests;
            }
        }
    }
    bool WaitForLog(const std::string& text) { return process_.WaitForLog(text); }

    // What the simulator did with a request.
    struct Answer {
        bool sent = false;     // reply bytes went out
        bool hangsUp = false;  // and the line hangs up after them
    };
    // Waits until the simulator is done with the request logged after `from`: it has declined
    // to answer, or its reply is out on the line. Nothing sent when the limit passes first.
    Answer WaitForAnswer(std::size_t from) {
        const auto deadline = SteadyClock::now() + test::kHangLimit;
        while (true) {
            const std::string log = process_.Log();
            const std::string_view after = std::string_view(log).substr(std::min(from, log.size()));
            if (after.find("no reply") != std::string_view::npos ||
                after.find("reply not sent") != std::string_view::npos) {
                return {};
            }
            if (after.find("reply sent: ") != std::string_view::npos) {
                return {true, after.find("(hang-up after") != std::string_view::npos};
            }
            // Any next line of the log, or the end of the simulator.
            const auto left = std::chrono::ceil<milliseconds>(deadline - SteadyClock::now());
            if (left <= milliseconds::zero() || !process_.WaitForLog("\n", log.size(), left)) {
                return {};
            }
        }
    }
    bool WaitForHangUp(std::size_t from) { return process_.WaitForLog("line hung up", from); }

  private:
    static std::vector<std::string> Parse(const std::string& log) {
        static const std::regex kRequest("(^|\n)request ([0-9A-F]{2}( [0-9A-F]{2})*)");
        std::vector<std::string> requests;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), kRequest);
             it != std::sregex_iterator(); ++it) {
            requests.push_back((*it)[2]);
        }
        return requests;
    }

    test::SimProcess process_;
};

// The read command's clock in these tests: the system's steady clock, except that it stands
// still while the test holds it.
class HeldClock final : public TickClock {
  public:
    milliseconds Now() const override { return SystemTickClock().Now() - held_; }
    void SleepUntil(milliseconds time) const override {
        SystemTickClock().SleepUntil(time + held_);
    }
    void Hold(milliseconds by) { held_ += by; }

  private:
    milliseconds held_{0};
};

// Passes everything to the real port and notes when the request left and when the reply was
// first looked for. With a simulator, the command's first look waits until the simulator has
// dealt with the request, what it sent waits at the port and a line that it hangs up is gone,
// the command's clock held meanwhile: the reply bound then counts from an answer that is there, so
// a machine too busy to run the simulator at once cannot use it up. Waits that the command itself
// makes after that (the bound for a short or missing reply) stay real.
class TimedPort final : public ComPort {
  public:
    TimedPort(ComPort& inner, HeldClock& clock) : inner_(inner), clock_(clock) {}

    Simulator* simulator = nullptr;
    std::function<void()> beforeRequest;  // the port is open and set, nothing sent yet

    int requests = 0;
    std::optional<SteadyClock::time_point> sentAt;
    std::optional<SteadyClock::time_point> firstLookAt;
    std::optional<bool> readyAtFirstLook;

    bool Open() const override { return inner_.Open(); }
    void SetOpen(bool open) override {
        if (open) {
            sentAt.reset();
            firstLookAt.reset();
            readyAtFirstLook.reset();
        }
        inner_.SetOpen(open);
    }
    void SetComNumber(int number) override { inner_.SetComNumber(number); }
    void SetBaud(int baud) override { inner_.SetBaud(baud); }
    void SetParity(Parity parity) override { inner_.SetParity(parity); }
    void SetDataBits(int dataBits) override { inner_.SetDataBits(dataBits); }
    void PutBlock(const std::uint8_t* data, std::size_t length) override {
        if (beforeRequest) beforeRequest();
        ++requests;
        if (simulator != nullptr) logMark_ = simulator->LogSize();
        inner_.PutBlock(data, length);
        sentAt = SteadyClock::now();
    }
    bool CharReady() override {
        if (!firstLookAt) {
            firstLookAt = SteadyClock::now();
            AwaitSimulator();
            readyAtFirstLook = inner_.CharReady();
            return *readyAtFirstLook;
        }
        return inner_.CharReady();
    }
    std::uint8_t GetChar() override { return inner_.GetChar(); }
    bool WaitForChar(milliseconds timeout) override {
        if (!firstLookAt) {
            firstLookAt = SteadyClock::now();
            AwaitSimulator();
        }
        return inner_.WaitForChar(timeout);
    }

  private:
    void AwaitSimulator() {
        if (simulator == nullptr) return;
        const auto start = SteadyClock::now();
        const Simulator::Answer answer = simulator->WaitForAnswer(logMark_);
        // The port takes in what the driver holds; the rest of one write follows at once. A
        // line that has already hung up throws here, as it would for the command.
        if (answer.sent) inner_.WaitForChar(test::kHangLimit);
        if (answer.hangsUp) simulator->WaitForHangUp(logMark_);
        clock_.Hold(std::chrono::duration_cast<milliseconds>(SteadyClock::now() - start));
    }

    ComPort& inner_;
    HeldClock& clock_;
    std::size_t logMark_ = 0;
};

class LineWindow final : public ReadWindow {
  public:
    // With the simulator that answers on the line, the first look for the reply waits for it.
    explicit LineWindow(Simulator* simulator = nullptr) : fields(kOldTexts) {
        timed.simulator = simulator;
        // As the window's port: its pending events run while the port closes.
        port.SetWhileClosing([] { QCoreApplication::processEvents(); });
    }

    int portNumber = 1;
    std::string addressText = "1";
    std::vector<std::string> fields;
    std::vector<std::string> messages;
    ReadOutcome outcome;  // of the last read

    void SetFieldText(ReadingField field, const std::string& text) override {
        fields[static_cast<std::size_t>(field)] = text;
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

    RoutedPort port = MakeSystemPort(AssignedPortDevice);  // port numbers named by VR52_COM<n>
    HeldClock clock;
    TimedPort timed{port, clock};
};

// What the read raised for the window.
struct Escaped {
    std::string type;  // "" when nothing did
    std::string message;
    std::optional<ComPortErrorKind> kind;
};

Escaped Read(LineWindow& window) {
    window.outcome = btReadClick(window, window.timed, window.portNumber, window.addressText,
                                 {kReplyTimeout, '.'}, window.clock);
    CaughtError caught = Caught(window.outcome.error);
    std::optional<ComPortErrorKind> kind;
    if (caught.type == "EComPortError") kind = window.outcome.portError;
    return {std::move(caught.type), std::move(caught.message), kind};
}

// Points VR52_COM1 to VR52_COM4 at a missing device for each test and puts them back after.
class ReadLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int n = 1; n <= 4; ++n) {
            const char* value = std::getenv(Variable(n).c_str());
            if (value != nullptr) saved_[n - 1] = value;
            PointPort(n, kMissingDevice);
        }
    }
    void TearDown() override {
        for (int n = 1; n <= 4; ++n) {
            if (saved_[n - 1]) {
                ::setenv(Variable(n).c_str(), saved_[n - 1]->c_str(), 1);
            } else {
                ::unsetenv(Variable(n).c_str());
            }
        }
    }
    static void PointPort(int n, const std::string& device) {
        ::setenv(Variable(n).c_str(), device.c_str(), 1);
    }

  private:
    static std::string Variable(int n) { return "VR52_COM" + std::to_string(n); }
    std::optional<std::string> saved_[4];
};

TEST_F(ReadLineTest, NormalReadShowsTheWorkedExample) {
    Simulator sim;
    PointPort(1, sim.Device());
    LineWindow window(&sim);

    const Escaped escaped = Read(window);

    EXPECT_EQ(escaped.type, "") << escaped.message;
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(window.fields, kWorkedTexts);
    EXPECT_EQ(window.outcome.reply, kWorkedReply);
    EXPECT_FALSE(window.port.Open());
    EXPECT_EQ(sim.WaitForRequests(1), std::vector<std::string>{kRequestTo1});
    // The whole reply was there before the command first looked (the port waited for it), and
    // none of it was lost; the pause is a lower bound that the clock guarantees.
    ASSERT_TRUE(window.timed.sentAt && window.timed.firstLookAt);
    EXPECT_EQ(window.timed.readyAtFirstLook, true);
    EXPECT_GT(*window.timed.firstLookAt - *window.timed.sentAt, 110ms);
}

TEST_F(ReadLineTest, PortNumbersOneToFourOpenTheirOwnDevice) {
    Simulator sim;
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE("port " + std::to_string(n));
        for (int other = 1; other <= 4; ++other) {
            PointPort(other, other == n ? sim.Device() : kMissingDevice);
        }
        LineWindow window(&sim);
        window.portNumber = n;

        const Escaped escaped = Read(window);

        EXPECT_EQ(escaped.type, "") << escaped.message;
        EXPECT_EQ(window.fields, kWorkedTexts);
    }
    EXPECT_EQ(sim.WaitForRequests(4).size(), 4u);
}

TEST_F(ReadLineTest, AddressTextsDecideTheAddressOnTheWire) {
    // The simulator answers address 1 only; 0 and 255 go out and get no answer.
    const std::string noAnswer = "Прибор не ответил (получено байт: 0 из 25)";
    const struct {
        std::string text;
        std::string request;
    } cases[] = {
        {"1", kRequestTo1},
        {"+1", kRequestTo1},
        {"01", kRequestTo1},
        {"$01", kRequestTo1},
        {"x1", kRequestTo1},
        {"X1", kRequestTo1},
        {"0x01", kRequestTo1},
        {"0X1", kRequestTo1},
        {" 1", kRequestTo1},
        {"256", "00 03 01 04 00 0A 84 21"},
        {"-2147483648", "00 03 01 04 00 0A 84 21"},
        {"-1", "FF 03 01 04 00 0A 90 2E"},
        {"255", "FF 03 01 04 00 0A 90 2E"},
        {"$FFFFFFFF", "FF 03 01 04 00 0A 90 2E"},
    };
    Simulator sim;
    PointPort(1, sim.Device());
    std::size_t seen = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE("address text '" + row.text + "'");
        LineWindow window(&sim);
        window.addressText = row.text;

        const Escaped escaped = Read(window);

        EXPECT_EQ(escaped.type, "") << escaped.message;
        const std::vector<std::string> requests = sim.WaitForRequests(++seen);
        ASSERT_EQ(requests.size(), seen);
        EXPECT_EQ(requests.back(), row.request);
        if (row.request == kRequestTo1) {
            EXPECT_EQ(window.fields, kWorkedTexts);
        } else {
            EXPECT_EQ(window.messages, std::vector<std::string>{noAnswer});
            EXPECT_EQ(window.fields, kOldTexts);
        }
    }
}

TEST_F(ReadLineTest, InvalidAddressTextSendsNothingAndClosesThePort) {
    Simulator sim;
    PointPort(1, sim.Device());
    for (const std::string text :
         {"1 ", "1.0", "-$1", "+$1", "$", "0x", "-", "abc", "", "2147483648", "$100000000"}) {
        SCOPED_TRACE("address text '" + text + "'");
        LineWindow window(&sim);
        window.addressText = text;

        const Escaped escaped = Read(window);

        EXPECT_EQ(escaped.type, "EConvertError");
        EXPECT_EQ(escaped.message, "'" + text + "' is not a valid integer value");
        EXPECT_EQ(window.timed.requests, 0);
        EXPECT_FALSE(window.port.Open());
        EXPECT_EQ(window.fields, kOldTexts);
    }
    // The line is clean and free: the next read is the first request the device sees.
    LineWindow window(&sim);
    EXPECT_EQ(Read(window).type, "");
    EXPECT_EQ(window.fields, kWorkedTexts);
    EXPECT_EQ(sim.WaitForRequests(1), std::vector<std::string>{kRequestTo1});
    EXPECT_TRUE(sim.WaitForLog("line closed"));
}

// One row per line of the failure table whose cause is the device or the port.
TEST_F(ReadLineTest, FailuresLeaveFieldsAsTheySayAndThePortClosed) {
    const std::vector<std::string> threeNew = {kWorkedTexts[0], kWorkedTexts[1], kWorkedTexts[2],
                                               kOldTexts[3],    kOldTexts[4],    kOldTexts[5]};
    const struct {
        const char* name;
        std::vector<std::string> simOptions;
        Escaped escaped;
        std::vector<std::string> messages;
        std::vector<std::string> fields;
    } cases[] = {
        {"CRC does not fit", {"--bad-crc"}, {}, {kRejected}, kOldTexts},
        {"another address and function",
         {"--reply-address", "2", "--reply-function", "4"},
         {},
         {kRejected},
         kOldTexts},
        {"another address, function 3", {"--reply-address", "2"}, {}, {}, kWorkedTexts},
        {"another function, own address", {"--reply-function", "4"}, {}, {}, kWorkedTexts},
        {"signalling NaN in temperature",
         {"--snan", "temperature"},
         {"EInvalidOp", "Invalid floating point operation", std::nullopt},
         {},
         threeNew},
        {"ten bytes only",
         {"--short", "10"},
         {},
         {"Прибор не ответил (получено байт: 10 из 25)"},
         kOldTexts},
        {"silence", {"--silent"}, {}, {"Прибор не ответил (получено байт: 0 из 25)"}, kOldTexts},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Simulator sim(row.simOptions);
        PointPort(1, sim.Device());
        LineWindow window(&sim);

        const Escaped escaped = Read(window);

        EXPECT_EQ(escaped.type, row.escaped.type);
        EXPECT_EQ(escaped.message, row.escaped.message);
        EXPECT_EQ(window.messages, row.messages);
        EXPECT_EQ(window.fields, row.fields);
        EXPECT_FALSE(window.port.Open());
        EXPECT_EQ(sim.WaitForRequests(1), std::vector<std::string>{kRequestTo1});
    }
}

TEST_F(ReadLineTest, PortsThatCannotBeOpened) {
    Simulator sim;
    PointPort(1, sim.Device());
    PointPort(2, "/dev/null");  // exists, but is no serial line
    const struct {
        const char* name;
        int port;
        ComPortErrorKind kind;
        std::string message;  // exact, or a part that must appear
        bool exact;
    } cases[] = {
        {"no such port", 3, ComPortErrorKind::NoSuchPort,
         "ie_BadId - Specified comport doesn't exist", true},
        {"not a serial line", 2, ComPortErrorKind::CannotOpen, "/dev/null", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        LineWindow window(&sim);
        window.portNumber = row.port;

        const Escaped escaped = Read(window);

        ASSERT_EQ(escaped.type, "EComPortError");
        EXPECT_EQ(escaped.kind, row.kind);
        if (row.exact) {
            EXPECT_EQ(escaped.message, row.message);
        } else {
            EXPECT_NE(escaped.message.find(row.message), std::string::npos) << escaped.message;
        }
        EXPECT_FALSE(window.port.Open());
        EXPECT_EQ(window.fields, kOldTexts);
        EXPECT_EQ(window.timed.requests, 0);

        // Choosing an existing port then reads normally.
        window.portNumber = 1;
        EXPECT_EQ(Read(window).type, "");
        EXPECT_EQ(window.fields, kWorkedTexts);
    }
}

TEST_F(ReadLineTest, PortHeldByAnotherProgramIsAlreadyOpen) {
    Simulator sim;
    PointPort(1, sim.Device());
    LineWindow window(&sim);
    {
        ChildProcess holder({VR52_PORT_HOLDER, sim.Device()});
        ASSERT_EQ(holder.ReadLine(test::kHangLimit), "open");

        const Escaped escaped = Read(window);

        EXPECT_EQ(escaped.type, "EComPortError");
        EXPECT_EQ(escaped.kind, ComPortErrorKind::PortBusy);
        EXPECT_EQ(escaped.message, "ie_Open - device already open");
        EXPECT_FALSE(window.port.Open());
        EXPECT_EQ(window.fields, kOldTexts);
        holder.CloseInput();
        EXPECT_EQ(holder.Wait(), 0);
    }
    EXPECT_EQ(Read(window).type, "");
    EXPECT_EQ(window.fields, kWorkedTexts);
}

TEST_F(ReadLineTest, ClickWaitingDuringTheReadFindsThePortInUse) {
    Simulator sim;
    PointPort(1, sim.Device());
    LineWindow window(&sim);
    std::optional<bool> openWhenHandled;
    // Queued before the read, like a click made while the window was busy: it may only run
    // while the port is being closed.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            openWhenHandled = window.port.Open();
            Read(window);
        },
        Qt::QueuedConnection);

    EXPECT_EQ(Read(window).type, "");

    EXPECT_EQ(openWhenHandled, true);
    EXPECT_EQ(window.messages,
              std::vector<std::string>{"COM-порт уже кем-то используется. Извините."});
    EXPECT_EQ(window.fields, kWorkedTexts);
    EXPECT_EQ(window.timed.requests, 1);
    EXPECT_FALSE(window.port.Open());
}

TEST_F(ReadLineTest, BytesBeforeTheRequestCountAsTheReply) {
    Simulator sim({"--noise", "5"});
    PointPort(1, sim.Device());
    LineWindow window(&sim);
    // The noise comes shortly after the opening; the request waits until it is at the port.
    bool noiseFirst = false;
    window.timed.beforeRequest = [&] {
        noiseFirst = sim.WaitForLog("noise sent") && window.port.WaitForChar(test::kHangLimit);
    };

    EXPECT_EQ(Read(window).type, "");

    ASSERT_TRUE(noiseFirst);
    // Five noise bytes, then the first twenty of the reply: the command discards nothing.
    ASSERT_EQ(window.outcome.reply.size(), 25u);
    EXPECT_EQ(Bytes(window.outcome.reply.begin() + 5, window.outcome.reply.end()),
              Bytes(kWorkedReply.begin(), kWorkedReply.begin() + 20));
    EXPECT_EQ(window.messages, std::vector<std::string>{kRejected});
    EXPECT_EQ(window.fields, kOldTexts);
}

TEST_F(ReadLineTest, BytesAfterTheTwentyFifthAreDropped) {
    Simulator sim({"--extra", "7"});
    PointPort(1, sim.Device());
    LineWindow window(&sim);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        window.fields = kOldTexts;
        EXPECT_EQ(Read(window).type, "");
        // The second run starts empty: the extra bytes of the first would shift its reply.
        EXPECT_EQ(window.outcome.reply, kWorkedReply);
        EXPECT_EQ(window.fields, kWorkedTexts);
        EXPECT_TRUE(window.messages.empty());
    }
}

TEST_F(ReadLineTest, SilentDeviceIsGivenUpAfterASecondAndTheLineStaysUsable) {
    Simulator sim;  // answers address 1 only
    PointPort(1, sim.Device());
    LineWindow window(&sim);
    window.addressText = "2";

    const auto start = SteadyClock::now();
    EXPECT_EQ(Read(window).type, "");
    const auto took = SteadyClock::now() - start;

    EXPECT_EQ(window.messages,
              std::vector<std::string>{"Прибор не ответил (получено байт: 0 из 25)"});
    EXPECT_GE(took, 1000ms);
    EXPECT_EQ(window.fields, kOldTexts);
    EXPECT_FALSE(window.port.Open());

    window.messages.clear();
    window.addressText = "1";
    EXPECT_EQ(Read(window).type, "");
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(window.fields, kWorkedTexts);
}

TEST_F(ReadLineTest, HangUpInTheReplyIsAnErrorAndTheNextReadWorks) {
    const std::filesystem::path link =
        std::filesystem::temp_directory_path() / ("vr52-line-" + std::to_string(::getpid()));
    Simulator sim({"--link", link.string(), "--hangup-after", "10"});
    PointPort(1, sim.Device());
    LineWindow window(&sim);

    const Escaped escaped = Read(window);

    EXPECT_EQ(escaped.type, "EComPortError");
    EXPECT_EQ(escaped.kind, ComPortErrorKind::HungUp);
    EXPECT_NE(escaped.message.find(link.string()), std::string::npos) << escaped.message;
    EXPECT_FALSE(window.port.Open());
    EXPECT_EQ(window.fields, kOldTexts);
    // What came before the hang-up is still shown to a technician (the driver may drop part
    // of it when the line goes).
    ASSERT_LE(window.outcome.reply.size(), 10u);
    EXPECT_EQ(window.outcome.reply,
              Bytes(kWorkedReply.begin(),
                    kWorkedReply.begin() + static_cast<long>(window.outcome.reply.size())));

    ASSERT_TRUE(sim.WaitForLog("line hung up"));
    EXPECT_EQ(Read(window).type, "");
    EXPECT_EQ(window.fields, kWorkedTexts);
}

}  // namespace
}  // namespace vr52::test
