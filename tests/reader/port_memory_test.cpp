// A device that never stops sending while the port stays open and the application's events
// run: the message box of a failed read. The port layer holds no more than its bound and
// leaves the rest to the driver, however long the box stays up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSerialPort>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "port/serial_port.h"
#include "pseudo_terminal.h"
#include "reader/read_meter.h"
#include "support/readable.h"

namespace vr52 {

// What the port holds of the input that nobody has taken yet.
class ApdComPortProbe {
  public:
    static std::size_t InputBytes(const ApdComPort& port) {
        return static_cast<std::size_t>(port.port_->bytesAvailable());
    }
};

}  // namespace vr52

namespace vr52::test {
namespace {

using namespace std::chrono_literals;

// Only a hang reaches it.
constexpr int kHangLimitMs = 60'000;
const std::string kRejected = "Упс. Не то что-то считалось";

// Writes bytes into the master side for as long as it lives, as fast as the line takes them.
class EndlessSender {
  public:
    explicit EndlessSender(int master) : master_(master) {
        if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        thread_ = std::thread([this] { Run(); });
    }
    ~EndlessSender() {
        [[maybe_unused]] const ssize_t written = ::write(stop_[1], "x", 1);
        thread_.join();
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    EndlessSender(const EndlessSender&) = delete;
    EndlessSender& operator=(const EndlessSender&) = delete;

  private:
    void Run() {
        // Never a valid reply: the read ends with the box for a rejected reply.
        const std::vector<char> chunk(1024, '\x55');
        short events = POLLOUT;
        while (true) {
            pollfd waits[] = {{stop_[0], POLLIN, 0}, {master_, events, 0}};
            const int ready = ::poll(waits, 2, kHangLimitMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0 || waits[0].revents != 0) return;
            if ((waits[1].revents & POLLOUT) != 0) {
                [[maybe_unused]] const ssize_t written =
                    ::write(master_, chunk.data(), chunk.size());
            } else if (waits[1].revents != 0) {
                events = 0;  // the slave was closed: only the stop is left to wait for
            }
        }
    }

    int master_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// The read's message box runs the application's events with the port still open, as a modal
// box does.
class BoxWatch final : public ReadObserver {
  public:
    BoxWatch(const std::string& device, int lineWatch)
        : port([device](int) { return device; }), lineWatch_(lineWatch) {}

    void Ended(const ReadOutcome& outcome) override {
        fieldsDecoded = outcome.decoded;
        if (outcome.message.empty()) return;
        messages.push_back(outcome.message);
        portOpenInBox = port.Open();
        // The events run until the port layer holds as much as it may...
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ApdComPortProbe::InputBytes(port) < ApdComPort::kInputBufferBytes &&
               std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
        }
        heldWhenFull = ApdComPortProbe::InputBytes(port);
        // ...and then while the device has sent more that nobody has taken: each round hands
        // any port that still reads the bytes that wait.
        moreWaited = WaitReadable(lineWatch_, std::chrono::milliseconds(kHangLimitMs));
        for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
        heldAfterwards = ApdComPortProbe::InputBytes(port);
    }

    ApdComPort port;
    std::vector<std::string> messages;
    std::size_t fieldsDecoded = 0;
    bool portOpenInBox = false;
    bool moreWaited = false;
    std::size_t heldWhenFull = 0;
    std::size_t heldAfterwards = 0;

  private:
    int lineWatch_;
};

TEST(PortMemoryTest, DeviceThatNeverStopsSendingWhileTheBoxIsUp) {
    const PseudoTerminal line = OpenPseudoTerminal();
    // Only looks whether input waits; opened before the port, whose exclusive mode would
    // refuse it afterwards.
    const int lineWatch = ::open(line.slavePath.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(lineWatch, 0);
    BoxWatch window(line.slavePath, lineWatch);
    {
        const EndlessSender device(line.master.Get());

        const ReadOutcome outcome = ReadMeter(window.port, 1, "1", {}, &window);

        EXPECT_EQ(outcome.result, ReadResult::ReplyRejected);
        EXPECT_EQ(window.messages, std::vector<std::string>{kRejected});
        EXPECT_EQ(window.fieldsDecoded, 0u);
        EXPECT_TRUE(window.portOpenInBox);
        EXPECT_TRUE(window.moreWaited);
        EXPECT_EQ(window.heldWhenFull, ApdComPort::kInputBufferBytes);
        EXPECT_EQ(window.heldAfterwards, ApdComPort::kInputBufferBytes);
        EXPECT_FALSE(window.port.Open());
    }
    ::close(lineWatch);
}

}  // namespace
}  // namespace vr52::test
