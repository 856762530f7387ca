#include "port/system_port.h"
#include "port/win_com_port.h"

namespace vr52 {

std::unique_ptr<ComPort> MakeSystemPort(DeviceNamer namer) {
    return std::make_unique<WinComPort>(std::move(namer));
}

// The Win32 port waits on its own handles: nothing to keep.
struct PortRuntime::State {};

PortRuntime::PortRuntime(char*) {}

PortRuntime::~PortRuntime() = default;

}  // namespace vr52
