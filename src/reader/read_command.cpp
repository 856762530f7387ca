#include "reader/read_command.h"

#include "protocol/address_text.h"
#include "protocol/line_settings.h"
#include "protocol/read_reply.h"
#include "protocol/read_request.h"
#include "reader/read_timing.h"
#include "texts/field_texts.h"

namespace vr52 {
namespace {

// Phase durations are for technicians only, so they come from the system clock, not the
// injected one.
class PhaseStopwatch {
  public:
    explicit PhaseStopwatch(ReadWindow& window) : window_(window) {}
    void Lap(ReadPhase phase) {
        const auto now = std::chrono::steady_clock::now();
        window_.TracePhase(phase,
                           std::chrono::duration_cast<std::chrono::microseconds>(now - start_));
        start_ = now;
    }

  private:
    ReadWindow& window_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The port is open: send, pause, receive, check and show. Throws what the steps throw.
ReadOutcome Exchange(ReadWindow& window, ComPort& port, const TickClock& clock,
                     PhaseStopwatch& stopwatch) {
    // The port layer applies a value only when it differs.
    port.SetBaud(kLineBaud);
    port.SetParity(Parity::pNone);
    port.SetDataBits(kLineDataBits);

    // Read only now that the port is open, like the original button did.
    const ReadRequest request = BuildReadRequest(StrToInt(window.AddressText()));
    port.PutBlock(request.data(), request.size());
    const std::chrono::milliseconds sentAt = clock.Now();
    window.TraceBytes(true, request);
    stopwatch.Lap(ReadPhase::Send);

    // Sleep instead of polling the timer; bytes arriving meanwhile wait in the driver.
    EventTimer timer;
    NewTimer(timer, kPauseTicks, clock);
    while (!TimerExpired(timer, clock)) clock.SleepUntil(TimerExpiryTime(timer));
    stopwatch.Lap(ReadPhase::Pause);

    ReadReply reply{};
    std::size_t received = 0;
    try {
        ReceiveBytes(port, static_cast<std::uint8_t>(reply.size()), reply.data(),
                     sentAt + window.ReplyTimeout(), clock, &received);
    } catch (...) {
        // What came before a lost line tells a technician most about it.
        window.TraceBytes(false, std::span<const std::uint8_t>(reply.data(), received));
        throw;
    }
    window.TraceBytes(false, std::span<const std::uint8_t>(reply.data(), received));
    stopwatch.Lap(ReadPhase::Receive);

    if (received < reply.size()) return {ReadResult::NoReply, received};
    if (!AcceptReply(request, reply)) return {ReadResult::ReplyRejected, received};
    // Each field is shown before the next is decoded, so a failing field leaves the ones
    // before it new and the rest as they were.
    for (const ReadingField field : kReadingFields) {
        window.SetFieldText(field, DecodeFieldText(reply, field, window.DecimalSeparator()));
    }
    return {ReadResult::ValuesShown, received};
}

}  // namespace

std::size_t ReceiveBytes(ComPort& port, std::uint8_t count, std::uint8_t* buffer,
                         std::chrono::milliseconds deadline, const TickClock& clock,
                         std::size_t* stored) {
    std::size_t own = 0;
    std::size_t& taken = stored != nullptr ? *stored : own;
    taken = 0;
    while (taken < count) {
        while (!port.CharReady()) {
            const std::chrono::milliseconds left = deadline - clock.Now();
            if (left <= std::chrono::milliseconds::zero()) return taken;
            port.WaitForChar(left);
        }
        buffer[taken++] = port.GetChar();
    }
    return taken;
}

ReadOutcome btReadClick(ReadWindow& window, const TickClock& clock) {
    ComPort& port = window.Port();
    if (port.Open()) {
        const ReadOutcome inUse{ReadResult::PortInUse, 0};
        window.ShowOutcome(inUse);
        return inUse;
    }
    port.SetComNumber(window.PortNumber());
    PhaseStopwatch stopwatch(window);
    port.SetOpen(true);
    stopwatch.Lap(ReadPhase::Open);
    ReadOutcome outcome;
    try {
        outcome = Exchange(window, port, clock, stopwatch);
        // Before the closing, which runs pending events: the box belongs to this read.
        window.ShowOutcome(outcome);
    } catch (...) {
        // The error is the news; one from closing after it would only hide it.
        try {
            port.SetOpen(false);
        } catch (...) {
        }
        throw;
    }
    port.SetOpen(false);
    stopwatch.Lap(ReadPhase::Close);
    return outcome;
}

}  // namespace vr52
