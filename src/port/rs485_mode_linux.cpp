#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "port/com_port.h"
#include "port/rs485_mode.h"
#include "texts/rs485_texts.h"

namespace vr52 {

namespace {

static_assert(sizeof(serial_rs485) <= sizeof(std::array<std::uint32_t, 8>));

EComPortError NoRs485Mode(const std::string& device, int error) {
    return {ComPortErrorKind::CannotOpen, NoRs485ModeMessage(device, std::strerror(error)),
            NoRs485ModeText(std::strerror(error))};
}

}  // namespace

int EarlierRs485Mode::Read(int line) {
    serial_rs485 mode{};
    if (::ioctl(line, TIOCGRS485, &mode) != 0) return errno;
    std::memcpy(saved_.data(), &mode, sizeof mode);
    return 0;
}

void EarlierRs485Mode::Restore(int line) const {
    serial_rs485 mode{};
    std::memcpy(&mode, saved_.data(), sizeof mode);
    ::ioctl(line, TIOCSRS485, &mode);
}

EarlierRs485Mode SwitchOnRs485Mode(int line, const std::string& device,
                                   const Rs485Settings& settings) {
    EarlierRs485Mode earlier;
    // A driver without the mode (a pseudo-terminal, a USB adapter) refuses the reading already.
    if (const int error = earlier.Read(line); error != 0) throw NoRs485Mode(device, error);
    serial_rs485 mode{};
    mode.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    mode.delay_rts_before_send = static_cast<__u32>(settings.delayBeforeSendMs);
    mode.delay_rts_after_send = static_cast<__u32>(settings.delayAfterSendMs);
    if (::ioctl(line, TIOCSRS485, &mode) != 0) {
        const int error = errno;
        earlier.Restore(line);
        throw NoRs485Mode(device, error);
    }
    // The kernel answers with what it took: a driver that cannot drive RTS as asked keeps
    // another direction, which would leave the bus silent.
    if ((mode.flags & SER_RS485_ENABLED) == 0 || (mode.flags & SER_RS485_RTS_ON_SEND) == 0 ||
        (mode.flags & SER_RS485_RTS_AFTER_SEND) != 0) {
        earlier.Restore(line);
        throw EComPortError(ComPortErrorKind::CannotOpen,
                            NoRs485ModeMessage(device, kRs485RtsRefusedText),
                            Rs485NotAsAskedText(kRs485RtsRefusedText));
    }
    return earlier;
}

}  // namespace vr52
