#pragma once

#include <chrono>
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

    // Bytes to put on the reader's line at a given moment.
    struct Output {
        Clock::time_point due;
        Bytes bytes;
        bool hangUp = false;
    };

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
    void Send(const Bytes& bytes);

    const SimOptions& options_;
    ReaderLine& line_;
    ModbusDevice& device_;
    int signalFd_;

    Bytes request_;  // an incomplete request
    Clock::time_point requestStarted_;
    Bytes reply_;  // an incomplete reply from libmodbus
    std::deque<Output> outputs_;
    std::optional<Clock::time_point> noiseDue_;
    bool hangUpPending_;
};

}  // namespace vr52
