// A device that never stops sending while the port stays open: the message box of a failed
// read. The port layer holds no more than its bound and leaves the rest to the driver, however
// long the box stays up and whatever asks the port meanwhile.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "port/posix_com_port.h"
#include "pseudo_terminal.h"
#include "reader/read_meter.h"
#include "support/readable.h"

namespace vr52 {

// What the port holds of the input that nobody has taken yet.
class PosixComPortProbe {
  public:
    static std::size_t InputBytes(const PosixComPort& port) { return port.input_.size(); }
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

// The read's message box, with the port still open: what runs meanwhile asks the port for
// bytes, as a window's pending events may.
class BoxWatch final : public ReadObserver {
  public:
    BoxWatch(const std::string& device, int lineWatch)
        : port([device](int) { return device; }), lineWatch_(lineWatch) {}

    void Ended(const ReadOutcome& outcome) override {
        fieldsDecoded = outcome.decoded;
        if (outcome.message.empty()) return;
        messages.push_back(outcome.message);
        portOpenInBox = port.Open();
        // Asked again and again while the device goes on sending...
        for (int round = 0; round < 1000; ++round) port.CharReady();
        heldWhenFull = PosixComPortProbe::InputBytes(port);
        // ...and then once the device has sent more that nobody has taken: the port reads the
        // driver only for a buffer with room, so the rest waits there.
        moreWaited = WaitReadable(lineWatch_, std::chrono::milliseconds(kHangLimitMs));
        for (int round = 0; round < 10; ++round) port.CharReady();
        heldAfterwards = PosixComPortProbe::InputBytes(port);
    }

    PosixComPort port;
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
        EXPECT_GT(window.heldWhenFull, 0u);
        EXPECT_LE(window.heldWhenFull, PosixComPort::kInputBufferBytes);
        EXPECT_LE(window.heldAfterwards, PosixComPort::kInputBufferBytes);
        EXPECT_FALSE(window.port.Open());
    }
    ::close(lineWatch);
}

}  // namespace
}  // namespace vr52::test
