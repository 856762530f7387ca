#include "reader/read_meter.h"

#include <algorithm>
#include <tuple>

#include "protocol/address_text.h"
#include "protocol/errors.h"
#include "protocol/line_settings.h"
#include "protocol/read_reply.h"
#include "protocol/read_request.h"
#include "texts/texts.h"

namespace vr52 {
namespace {

// Phase durations are for technicians only, so they come from the system clock, not the
// injected one.
class PhaseStopwatch {
  public:
    explicit PhaseStopwatch(ReadObserver& observer) : observer_(observer) {}
    void Lap(ReadPhase phase) {
        const auto now = std::chrono::steady_clock::now();
        observer_.Phase(phase, std::chrono::duration_cast<std::chrono::microseconds>(now - start_));
        start_ = now;
    }

  private:
    ReadObserver& observer_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Records the error that ended the read, by kind, with its texts.
void Fail(ReadOutcome& outcome, std::exception_ptr error) {
    outcome.error = error;
    try {
        std::rethrow_exception(error);
    } catch (const EComPortError& e) {
        outcome.result = ReadResult::PortFailed;
        outcome.portError = e.Kind();
        outcome.message = e.Message();
        outcome.detail = e.Detail();
        return;
    } catch (const EConvertError& e) {
        outcome.result = ReadResult::InvalidAddress;
        outcome.message = e.Message();
    } catch (const EInvalidOp& e) {
        outcome.result = ReadResult::InvalidValue;
        outcome.message = e.Message();
    } catch (const std::exception& e) {
        outcome.result = ReadResult::OtherError;
        outcome.message = ErrorMessage(e);
    } catch (...) {
        outcome.result = ReadResult::OtherError;
    }
    outcome.detail = outcome.message;
}

// Takes the request's echo off the line when it comes whole and exact. Anything else is the
// reply's beginning and stays in `reply`: `received` says how much of it came.
void SkipEcho(ComPort& port, const ReadRequest& request, ReadReply& reply,
              std::chrono::milliseconds deadline, const TickClock& clock, ReadObserver& observer,
              std::size_t& received) {
    static_assert(std::tuple_size_v<ReadRequest> < std::tuple_size_v<ReadReply>);
    ReceiveBytes(port, static_cast<std::uint8_t>(request.size()), reply.data(), deadline, clock,
                 &received);
    if (received == request.size() && std::equal(request.begin(), request.end(), reply.begin())) {
        observer.Echoed(request);
        received = 0;
    }
}

// The port is open: set the line, send, pause, receive, check and decode. Throws what the
// steps throw, with what came before it in `outcome`.
void Exchange(ComPort& port, const std::string& addressText, const ReadSettings& settings,
              const TickClock& clock, ReadObserver& observer, PhaseStopwatch& stopwatch,
              ReadOutcome& outcome) {
    // The port layer applies a value only when it differs.
    port.SetBaud(kLineBaud);
    port.SetParity(Parity::pNone);
    port.SetDataBits(kLineDataBits);

    // Converted only now that the port is open, like the original button did.
    const ReadRequest request = BuildReadRequest(StrToInt(addressText));
    port.PutBlock(request.data(), request.size());
    const std::chrono::milliseconds sentAt = clock.Now();
    outcome.request.assign(request.begin(), request.end());
    observer.Sent(request);
    stopwatch.Lap(ReadPhase::Send);

    // Sleep instead of polling the timer; bytes arriving meanwhile wait in the driver.
    EventTimer timer;
    NewTimer(timer, kPauseTicks, clock);
    while (!TimerExpired(timer, clock)) clock.SleepUntil(TimerExpiryTime(timer));
    stopwatch.Lap(ReadPhase::Pause);

    // The echo and the reply share the one bound after the request.
    const std::chrono::milliseconds deadline = sentAt + settings.replyTimeout;
    ReadReply reply{};
    std::size_t first = 0;  // reply bytes taken while looking for the echo
    std::size_t rest = 0;
    const auto keepReceived = [&] {
        outcome.reply.assign(reply.begin(), reply.begin() + static_cast<long>(first + rest));
        observer.Received(outcome.reply);
    };
    try {
        if (settings.skipEcho) SkipEcho(port, request, reply, deadline, clock, observer, first);
        ReceiveBytes(port, static_cast<std::uint8_t>(reply.size() - first), reply.data() + first,
                     deadline, clock, &rest);
    } catch (...) {
        // What came before a lost line tells a technician most about it.
        keepReceived();
        throw;
    }
    keepReceived();
    const std::size_t received = first + rest;
    stopwatch.Lap(ReadPhase::Receive);

    if (received < reply.size()) {
        outcome.result = ReadResult::NoReply;
        outcome.message = NoReplyMessage(received);
        return;
    }
    if (!AcceptReply(request, reply)) {
        outcome.result = ReadResult::ReplyRejected;
        outcome.message = kRejectedReplyMessage;
        return;
    }
    // Field by field: an invalid value ends the fields, those before it decoded.
    for (const ReadingField field : kReadingFields) {
        DecodeField(reply, field, outcome.reading);
        outcome.texts[static_cast<std::size_t>(field)] =
            FieldText(outcome.reading, field, settings.decimalSeparator);
        ++outcome.decoded;
    }
    outcome.result = ReadResult::ValuesShown;
}

// The error is the news; one from closing after it would only hide it.
void CloseQuietly(ComPort& port) {
    try {
        port.SetOpen(false);
    } catch (...) {
    }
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

ReadOutcome FailedOutcome(std::exception_ptr error) {
    ReadOutcome outcome;
    Fail(outcome, error);
    return outcome;
}

std::optional<ReadOutcome> OpenForReads(ComPort& port, int portNumber, ReadObserver* observer) {
    ReadObserver unwatched;
    ReadObserver& watch = observer != nullptr ? *observer : unwatched;
    port.SetComNumber(portNumber);
    PhaseStopwatch stopwatch(watch);
    try {
        port.SetOpen(true);
    } catch (...) {
        // Nothing opened, nothing to close.
        ReadOutcome outcome;
        Fail(outcome, std::current_exception());
        watch.Ended(outcome);
        return outcome;
    }
    stopwatch.Lap(ReadPhase::Open);
    return std::nullopt;
}

ReadOutcome ReadOnOpenPort(ComPort& port, const std::string& addressText,
                           const ReadSettings& settings, ReadObserver* observer,
                           const TickClock& clock) {
    ReadObserver unwatched;
    ReadObserver& watch = observer != nullptr ? *observer : unwatched;
    PhaseStopwatch stopwatch(watch);
    ReadOutcome outcome;
    try {
        Exchange(port, addressText, settings, clock, watch, stopwatch, outcome);
    } catch (...) {
        Fail(outcome, std::current_exception());
    }
    watch.Ended(outcome);
    return outcome;
}

ReadOutcome ReadMeter(ComPort& port, int portNumber, const std::string& addressText,
                      const ReadSettings& settings, ReadObserver* observer,
                      const TickClock& clock) {
    if (port.Open()) {
        ReadOutcome outcome;
        outcome.result = ReadResult::PortInUse;
        outcome.message = kPortInUseMessage;
        outcome.detail = outcome.message;
        if (observer != nullptr) observer->Ended(outcome);
        return outcome;
    }
    if (std::optional<ReadOutcome> failed = OpenForReads(port, portNumber, observer)) {
        return std::move(*failed);
    }
    ReadOutcome outcome;
    try {
        outcome = ReadOnOpenPort(port, addressText, settings, observer, clock);
    } catch (...) {
        CloseQuietly(port);
        throw;
    }
    if (outcome.error) {
        CloseQuietly(port);
        return outcome;
    }
    ReadObserver unwatched;
    PhaseStopwatch stopwatch(observer != nullptr ? *observer : unwatched);
    try {
        port.SetOpen(false);
    } catch (...) {
        Fail(outcome, std::current_exception());
        return outcome;
    }
    stopwatch.Lap(ReadPhase::Close);
    return outcome;
}

}  // namespace vr52
