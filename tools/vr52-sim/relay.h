#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

#include "modbus_device.h"
#include "reader_line.h"
#include "reply_faults.h"
#include "sim_options.h"

namespace vr52 {

// Moves requests from the reader's line to libmodbus and libmodbus's replies back, and is
// where the fault modes act on the reply. Runs on the main thread until a stop signal.
class Relay {
  public:
    Relay(const SimOptions& options, ReaderLine& line, ModbusDevice& device, int signalFd);

    // Returns when signalFd becomes readable.
    void Run();

  private:
    using Clock = std::chrono::steady_clock;

    // Bytes to put on the reader's line, in order. A pause is counted from the moment the
    // output before went out, not from a schedule made in advance: a relay that ran late must
    // not catch up by sending spaced bytes together.
    struct Output {
        Clock::time_point notBefore;
        Clock::duration afterPrevious{};
        Bytes bytes;
        bool hangUp = false;
        std::size_t spacedByte = 0;  // 1, 2, ... for the bytes of a spaced reply; 0 otherwise
        std::size_t spacedCount = 0;
    };

    Clock::time_point Due(const Output& output) const;
    std::optional<Clock::time_point> NextDeadline() const;
    void OnDeadlines(Clock::time_point now);
    bool OnReaderBytes();  // false when the line read an error
    void OnLineEvents(bool masterFailed);
    void OnLineOpened();
    void OnLineClosed();
    void OnRequest(const Bytes& frame);
    void OnDeviceBytes();
    void OnReply(const Bytes& frame);
    void SendNoise();
    bool Send(const Bytes& bytes);  // false when not all of them went out
    void LogSent(const Output& output, Clock::time_point at);

    const SimOptions& options_;
    ReaderLine& line_;
    ModbusDevice& device_;
    int signalFd_;

    Bytes request_;  // an incomplete request
    Clock::time_point requestStarted_;
    Bytes reply_;  // an incomplete reply from libmodbus
    std::deque<Output> outputs_;
    std::optional<Clock::time_point> lastSent_;  // when the last output had gone out
    std::optional<Clock::time_point> noiseDue_;
    bool hangUpPending_;
};

}  // namespace vr52
