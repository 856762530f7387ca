#include <QCoreApplication>

#include "port/serial_port.h"
#include "port/system_port.h"

namespace vr52 {

std::unique_ptr<ComPort> MakeSystemPort(DeviceNamer namer) {
    return std::make_unique<ApdComPort>(std::move(namer));
}

struct PortRuntime::State {
    int argc = 1;
    char* argv[2];
    QCoreApplication application;
    explicit State(char* programName) : argv{programName, nullptr}, application(argc, argv) {}
};

PortRuntime::PortRuntime(char* programName) : state_(std::make_unique<State>(programName)) {}

PortRuntime::~PortRuntime() = default;

}  // namespace vr52
