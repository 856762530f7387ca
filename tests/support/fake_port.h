#pragma once

// A clock and a serial port that stand in for the real ones in the read's tests. The port
// records what the read does, in order, into a log shared with the test, and refuses what a
// real port would not allow (use while closed, a byte taken that has not arrived).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "port/com_port.h"
#include "protocol/hex_text.h"
#include "reader/tick_timer.h"

namespace vr52::test {

using std::chrono::milliseconds;

// Time moves only when the code under test sleeps or a port wait passes.
class FakeClock final : public TickClock {
  public:
    explicit FakeClock(milliseconds start) : now_(start) {}
    milliseconds Now() const override { return now_; }
    void SleepUntil(milliseconds time) const override { now_ = std::max(now_, time); }
    void Advance(milliseconds by) const { now_ += by; }

  private:
    mutable milliseconds now_;
};

// One reply byte and when it reaches the port's input buffer, counted from PutBlock.
struct Arrival {
    milliseconds after;
    std::uint8_t byte;
};

inline std::vector<Arrival> AllAt(milliseconds after, const std::vector<std::uint8_t>& bytes) {
    std::vector<Arrival> arrivals;
    for (const std::uint8_t byte : bytes) arrivals.push_back({after, byte});
    return arrivals;
}

class FakePort final : public ComPort {
  public:
    FakePort(const FakeClock& clock, std::vector<std::string>& log) : clock_(clock), log_(log) {}

    // Set up by the test.
    std::vector<Arrival> reply;                  // delivered after the request
    std::optional<EComPortError> openError;      // thrown by SetOpen(true)
    std::optional<EComPortError> settingsError;  // thrown by SetBaud
    std::optional<std::size_t> hangUpAfter;      // bytes taken before the line goes away
    std::function<void()> whileClosing;          // the window's pending events

    // Seen by the test.
    std::vector<std::uint8_t> sent;
    std::optional<milliseconds> sentAt;
    std::optional<milliseconds> firstLookAt;  // first CharReady/WaitForChar after sending
    std::size_t taken = 0;
    int portCalls = 0;  // every call of an operation that needs the port

    bool Open() const override { return open_; }
    void SetOpen(bool open) override {
        ++portCalls;
        if (open) {
            if (open_) throw std::logic_error("opened twice");
            log_.push_back("Open");
            if (openError) throw *openError;
            open_ = true;
            return;
        }
        if (!open_) throw std::logic_error("closed while closed");
        log_.push_back("Close");
        if (whileClosing) whileClosing();
        open_ = false;
    }
    void SetComNumber(int number) override {
        ++portCalls;
        if (open_) throw std::logic_error("port number changed while open");
        log_.push_back("SetComNumber " + std::to_string(number));
    }
    void SetBaud(int baud) override {
        RequireOpen();
        log_.push_back("SetBaud " + std::to_string(baud));
        if (settingsError) throw *settingsError;
    }
    void SetParity(Parity parity) override {
        RequireOpen();
        log_.push_back(parity == Parity::pNone ? "SetParity pNone" : "SetParity other");
    }
    void SetDataBits(int dataBits) override {
        RequireOpen();
        log_.push_back("SetDataBits " + std::to_string(dataBits));
    }
    void PutBlock(const std::uint8_t* data, std::size_t length) override {
        RequireOpen();
        if (sentAt) throw std::logic_error("second request");
        sent.assign(data, data + length);
        sentAt = clock_.Now();
        log_.push_back("PutBlock " + HexText(std::span<const std::uint8_t>(data, length)));
    }
    bool CharReady() override {
        Look();
        return NextArrived();
    }
    std::uint8_t GetChar() override {
        RequireOpen();
        if (!NextArrived()) throw std::logic_error("GetChar without a waiting byte");
        return reply[taken++].byte;
    }
    bool WaitForChar(milliseconds timeout) override {
        Look();
        if (timeout <= milliseconds::zero()) throw std::logic_error("wait without time left");
        if (taken < reply.size()) {
            const milliseconds due = *sentAt + reply[taken].after;
            if (due <= clock_.Now() + timeout) {
                clock_.SleepUntil(due);
                return true;
            }
        }
        clock_.Advance(timeout);
        return false;
    }

  private:
    void RequireOpen() {
        ++portCalls;
        if (!open_) throw std::logic_error("port used while closed");
    }
    void Look() {
        RequireOpen();
        if (!sentAt) throw std::logic_error("reply awaited before the request");
        if (!firstLookAt) firstLookAt = clock_.Now();
        if (hangUpAfter && taken >= *hangUpAfter) {
            throw EComPortError(ComPortErrorKind::HungUp, "line lost");
        }
    }
    bool NextArrived() const {
        return taken < reply.size() && *sentAt + reply[taken].after <= clock_.Now();
    }

    const FakeClock& clock_;
    std::vector<std::string>& log_;
    bool open_ = false;
};

}  // namespace vr52::test
