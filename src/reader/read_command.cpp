#include "reader/read_command.h"

#include "protocol/address_text.h"
#include "protocol/read_reply.h"
#include "protocol/read_request.h"
#include "reader/regional_settings.h"

namespace vr52 {
namespace {

// The meter's line; the port layer applies a value only when it differs.
constexpr int kBaud = 19200;
constexpr int kDataBits = 8;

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

// ReceiveBytes, keeping the count in `stored` even when the line fails part way.
void ReceiveInto(ComPort& port, std::uint8_t count, std::uint8_t* buffer,
                 std::chrono::milliseconds deadline, const TickClock& clock, std::size_t& stored) {
    while (stored < count) {
        while (!port.CharReady()) {
            const std::chrono::milliseconds left = deadline - clock.Now();
            if (left <= std::chrono::milliseconds::zero()) return;
            port.WaitForChar(left);
        }
        buffer[stored++] = port.GetChar();
    }
}

// The port is open: send, pause, receive, check and show. Throws what the steps throw.
void Exchange(ReadWindow& window, ComPort& port, const TickClock& clock,
              PhaseStopwatch& stopwatch) {
    port.SetBaud(kBaud);
    port.SetParity(Parity::pNone);
    port.SetDataBits(kDataBits);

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
        ReceiveInto(port, static_cast<std::uint8_t>(reply.size()), reply.data(),
                    sentAt + kReplyTimeout, clock, received);
    } catch (...) {
        // What came before a lost line tells a technician most about it.
        window.TraceBytes(false, std::span<const std::uint8_t>(reply.data(), received));
        throw;
    }
    window.TraceBytes(false, std::span<const std::uint8_t>(reply.data(), received));
    stopwatch.Lap(ReadPhase::Receive);

    if (received < reply.size()) {
        window.ShowMessage(NoReplyMessage(received));
        return;
    }
    if (!AcceptReply(request, reply)) {
        window.ShowMessage(kRejectedReplyMessage);
        return;
    }
    // Each field is shown before the next is decoded, so a failing field leaves the ones
    // before it new and the rest as they were.
    for (const ReadingField field : kReadingFields) {
        window.SetFieldText(field, DecodeFieldText(reply, field, window.DecimalSeparator()));
    }
}

}  // namespace

std::string NoReplyMessage(std::size_t received) {
    return "Прибор не ответил (получено байт: " + std::to_string(received) + " из 25)";
}

char ReadWindow::DecimalSeparator() const {
    return CurrentDecimalSeparator();
}

void ReadWindow::TraceBytes(bool, std::span<const std::uint8_t>) {}

void ReadWindow::TracePhase(ReadPhase, std::chrono::microseconds) {}

std::size_t ReceiveBytes(ComPort& port, std::uint8_t count, std::uint8_t* buffer,
                         std::chrono::milliseconds deadline, const TickClock& clock) {
    std::size_t stored = 0;
    ReceiveInto(port, count, buffer, deadline, clock, stored);
    return stored;
}

void btReadClick(ReadWindow& window, const TickClock& clock) {
    ComPort& port = window.Port();
    if (port.Open()) {
        window.ShowMessage(kPortInUseMessage);
        return;
    }
    port.SetComNumber(window.PortNumber());
    PhaseStopwatch stopwatch(window);
    port.SetOpen(true);
    stopwatch.Lap(ReadPhase::Open);
    try {
        Exchange(window, port, clock, stopwatch);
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
}

}  // namespace vr52
