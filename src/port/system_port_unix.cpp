#include <QCoreApplication>

#include "port/serial_port.h"
#include "port/system_port.h"

namespace vr52 {
namespace {

// Qt's serial port lets the application's events run itself as it closes.
std::unique_ptr<ComPort> SerialPort(const std::string& device, std::function<void()>) {
    return std::make_unique<ApdComPort>([device](int) { return device; });
}

// What a closing network link lets run, as the serial port does.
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
