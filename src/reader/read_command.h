#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/reading_texts.h"
#include "reader/com_port.h"
#include "reader/tick_timer.h"

namespace vr52 {

inline constexpr char kPortInUseMessage[] = "COM-порт уже кем-то используется. Извините.";
inline constexpr char kRejectedReplyMessage[] = "Упс. Не то что-то считалось";
// A reply counts only when all 25 bytes have come within this time after the request.
inline constexpr std::chrono::milliseconds kReplyTimeout{1000};
// Pause after the request, in ticks (more than 110 ms, at most 165 ms).
inline constexpr std::int32_t kPauseTicks = 2;

// "Прибор не ответил (получено байт: N из 25)".
std::string NoReplyMessage(std::size_t received);

enum class ReadPhase { Open, Send, Pause, Receive, Close };

// What the read command needs of its window: the same command runs in the window, in
// `vr52 read` and in tests.
class ReadWindow {
  public:
    virtual ~ReadWindow() = default;
    virtual int PortNumber() const = 0;           // selected choice, counted from 1
    virtual std::string AddressText() const = 0;  // exactly as typed
    virtual void SetFieldText(ReadingField field, const std::string& text) = 0;
    virtual void ShowMessage(const std::string& text) = 0;  // modal message box
    virtual ComPort& Port() = 0;
    // Separator of the regional settings current at this moment.
    virtual char DecimalSeparator() const;
    // Optional trace for technicians (`vr52 read --verbose`).
    virtual void TraceBytes(bool sent, std::span<const std::uint8_t> bytes);
    virtual void TracePhase(ReadPhase phase, std::chrono::microseconds duration);
};

// Stores up to `count` received bytes into `buffer` in order of arrival, waiting for each in
// the operating system until `deadline` (clock time); returns how many it stored.
std::size_t ReceiveBytes(ComPort& port, std::uint8_t count, std::uint8_t* buffer,
                         std::chrono::milliseconds deadline, const TickClock& clock);

// One complete read: open, send, pause, receive, check, show field by field, close. The port
// is closed on every way out; errors pass on unchanged after the closing.
void btReadClick(ReadWindow& window, const TickClock& clock = SystemTickClock());

}  // namespace vr52
