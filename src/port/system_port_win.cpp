#include "port/system_port.h"
#include "port/win_com_port.h"

namespace vr52 {

std::unique_ptr<ComPort> MakeSystemPort(DeviceNamer namer) {
    return std::make_unique<WinComPort>(std::move(namer));
}

}  // namespace vr52
