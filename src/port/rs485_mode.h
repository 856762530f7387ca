#pragma once

// The RS-485 mode of a serial port's opening: a UART whose transceiver needs the driver to
// switch the line's direction, RTS on while sending. Adapters that switch by themselves (most
// USB ones) have no such mode and need none.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vr52 {

struct Rs485Settings {
    // How long RTS is on before the first bit and stays on after the last one, as the
    // kernel's own defaults: none.
    int delayBeforeSendMs = 0;
    int delayAfterSendMs = 0;
    bool operator==(const Rs485Settings&) const = default;
};

// The most either delay may be: the Linux kernel takes no more (it cuts a longer one to this).
inline constexpr int kMaxRs485DelayMs = 100;

// Whether an opening of COM-`number` asks for the RS-485 mode, and with which settings.
using Rs485Lookup = std::function<std::optional<Rs485Settings>(int number)>;

// Linux only (rs485_mode_linux.cpp): the kernel's mode of a terminal (TIOCGRS485), kept to be
// put back at the closing.
class EarlierRs485Mode {
  public:
    // Reads the mode of the open terminal `line`; 0, else the errno of the refusal.
    int Read(int line);
    // Puts it back on `line`; a failure is of no use to tell, as the line closes anyway.
    void Restore(int line) const;

  private:
    std::array<std::uint32_t, 8> saved_{};  // struct serial_rs485 as the kernel gave it
};

// Switches the kernel's RS-485 mode on for the open terminal `line`, which the user named
// `device`: RTS on while sending, off after, with the delays of `settings`. Returns the mode
// before. Throws EComPortError(CannotOpen) when the driver has no such mode or refuses it; the
// line's mode is then as it was.
EarlierRs485Mode SwitchOnRs485Mode(int line, const std::string& device,
                                   const Rs485Settings& settings);

}  // namespace vr52
