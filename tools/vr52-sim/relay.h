#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "modbus_device.h"
#include "reader_line.h"
#include "reply_faults.h"
#include "sim_options.h"

namespace vr52 {

// Moves requests from the reader's line to libmodbus and libmodbus's replies back, and is
// where the fault modes act on the reply. Each address on the line has a libmodbus device of
// its own, with its registers and faults. Runs on the main thread until a stop signal.
class Relay {
  public:
    // Starts a libmodbus device for each of options.meters.
    Relay(const SimOptions& options, ReaderLine& line, int signalFd);

    // Returns when signalFd becomes readable.
    void Run();

  private:
    using Clock = std::chrono::steady_clock;

    // One device on the line, and what the relay keeps of it.
    struct Meter {
        Meter(std::uint8_t at, const MeterOptions& given);

        const std::uint8_t address;
        const MeterOptions& options;
        ModbusDevice device;
        Bytes reply;  // an incomplete reply from libmodbus
        bool hangUpPending;
        // Modbus TCP: the transaction ids of the requests forwarded and not yet answered, in
        // order, as the device answers them.
        std::deque<std::uint16_t> transactions;
    };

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
    bool OnReaderBytes();  // false when the line read an error or its end
    void TakeRtuRequests(bool wasEmpty);
    void TakeModbusTcpRequests();
    void HangUpLine();
    void OnLineEvents(bool readerGone);
    void OnLineOpened(const std::string& detail);
    void OnLineClosed(const std::string& detail);
    // frame: the RTU request for the bus; received: the frame as the reader sent it, with
    // its transaction id when it came over Modbus TCP.
    void OnRequest(const Bytes& frame, const Bytes& received,
                   std::optional<std::uint16_t> transaction);
    void Forward(Meter& meter, const Bytes& frame);
    std::string AddressesText() const;
    void OnDeviceBytes(Meter& meter);
    void OnReply(Meter& meter, const Bytes& frame);
    // The reply as the reader gets it; nullopt when it goes to no request.
    std::optional<Bytes> ForReader(Meter& meter, const Bytes& frame);
    void Echo(const Bytes& bytes);
    void SendNoise();
    bool Send(const Bytes& bytes);  // false when not all of them went out
    void LogSent(const Output& output, Clock::time_point at);

    const SimOptions& options_;
    ReaderLine& line_;
    int signalFd_;
    std::map<std::uint8_t, Meter> meters_;

    Bytes request_;  // an incomplete request
    Clock::time_point requestStarted_;
    std::deque<Output> outputs_;
    std::optional<Clock::time_point> lastSent_;  // when the last output had gone out
    std::optional<Clock::time_point> noiseDue_;
};

}  // namespace vr52
