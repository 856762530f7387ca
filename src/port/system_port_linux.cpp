/*
 * Hands the routed port a factory whose POSIX serial ports keep their own device name, whatever
 * the number.
 */
#include "port/posix_com_port.h"
#include "port/system_port.h"

namespace vr52 {
namespace {

std::unique_ptr<ComPort> SerialPort(const std::string& device) {
    return std::make_unique<PosixComPort>([device](int) { return device; });
}

}  // namespace

RoutedPort MakeSystemPort(DeviceNamer namer) {
    return RoutedPort(std::move(namer), SerialPort);
}

}  // namespace vr52
