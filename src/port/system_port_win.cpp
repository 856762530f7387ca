/*
 * Hands the routed port a factory of Win32 ports carrying RS-485 settings.
 */
#include "port/system_port.h"
#include "port/win_com_port.h"

namespace vr52 {
namespace {

std::unique_ptr<ComPort> SerialPort(const std::string& device,
                                    const std::optional<Rs485Settings>& rs485) {
    // The lambda ignores the port number, so SetComNumber cannot change the device.
    return std::make_unique<WinComPort>([device](int) { return device; }, rs485);
}

}  // namespace

RoutedPort MakeSystemPort(DeviceNamer namer, Rs485Lookup rs485) {
    return RoutedPort(std::move(namer), SerialPort, {}, std::move(rs485));
}

}  // namespace vr52
