#include <QCoreApplication>

#include "port/serial_port.h"
#include "port/system_port.h"

namespace vr52 {
namespace {

std::unique_ptr<ComPort> SerialPort(const std::string& device) {
    return std::make_unique<ApdComPort>([device](int) { return device; });
}

// What a closing port lets run: the application's pending events, so that a read asked for
// meanwhile finds the port in use. (Qt's serial port runs them once more as it closes.)
void RunPendingEvents() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

}  // namespace

RoutedPort MakeSystemPort(DeviceNamer namer) {
    return RoutedPort(std::move(namer), SerialPort, RunPendingEvents);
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
