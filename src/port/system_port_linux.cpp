#include "port/routed_port.h"
#include "port/system_port.h"

namespace vr52 {

std::unique_ptr<ComPort> MakeSystemPort(DeviceNamer namer) {
    return std::make_unique<RoutedComPort>(std::move(namer));
}

}  // namespace vr52
