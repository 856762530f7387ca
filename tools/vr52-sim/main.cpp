// vr52-sim: stands in for a VR-52 metering device on a serial line, for technicians and for
// the end-to-end tests of the reader.
#include <signal.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "reader_line.h"
#include "relay.h"
#include "sim_log.h"
#include "sim_options.h"
#include "system_error.h"
#include "tcp_line.h"
#include "terminal_line.h"
#include "unique_fd.h"

namespace {

constexpr int kExitLineFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitWriteFailed = 5;

// SIGTERM and SIGINT arrive as readable data in the relay's poll, never as a handler that
// interrupts it. Blocked before any thread starts, so that libmodbus's thread inherits the mask.
vr52::UniqueFd StopSignals() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    if (pthread_sigmask(SIG_BLOCK, &stop, nullptr) != 0) throw vr52::SystemError("sigmask");
    vr52::UniqueFd fd(::signalfd(-1, &stop, SFD_CLOEXEC));
    if (!fd) throw vr52::SystemError("signalfd");
    return fd;
}

// "address 1", or "addresses 1, 5, 17".
std::string AddressesText(const vr52::SimOptions& options) {
    std::string text = options.meters.size() == 1 ? "address " : "addresses ";
    for (auto it = options.meters.begin(); it != options.meters.end(); ++it) {
        if (it != options.meters.begin()) text += ", ";
        text += std::to_string(it->first);
    }
    return text;
}

std::unique_ptr<vr52::ReaderLine> OpenLine(const vr52::SimOptions& options) {
    if (options.tcp) return vr52::ServeLoopbackTcp(*options.tcp, options.framing);
    if (!options.device.empty()) return vr52::TerminalLine::OpenDevice(options.device);
    return vr52::TerminalLine::CreatePseudoTerminal(options.link);
}

// How the line carries the requests, for the log.
std::string LineText(const vr52::SimOptions& options) {
    std::string text;
    if (options.framing == vr52::ReaderFraming::ModbusTcp) text += " as a Modbus TCP gateway";
    if (options.echo) text += " with echo";
    return text;
}

int Serve(const vr52::SimOptions& options) {
    const vr52::UniqueFd signals = StopSignals();
    const auto line = OpenLine(options);
    vr52::Relay relay(options, *line, signals.Get());
    vr52::LogLine("serving " + line->Path() + LineText(options) + " at " + AddressesText(options));
    // The one line on standard output: the sign that the device is ready.
    std::printf("%s\n", line->Path().c_str());
    std::fflush(stdout);
    relay.Run();
    vr52::LogLine("stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A log reader that went away must not end the device, and a help text read by one that
    // went away is a failed write (status 5), as in vr52.
    ::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    vr52::SimOptions options;
    try {
        options = vr52::ParseSimOptions(args);
    } catch (const vr52::UsageError& e) {
        std::fprintf(stderr, "vr52-sim: %s\n", e.what());
        return kExitUsage;
    }
    if (options.help || options.version) {
        errno = 0;
        if (options.help) {
            std::fputs(vr52::UsageText().c_str(), stdout);
        } else {
            std::puts("vr52-sim " VR52_VERSION);
        }
        // As vr52 does: a text that did not arrive (a full disk, a closed output) is a failure.
        if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            const int error = errno != 0 ? errno : EIO;
            std::fprintf(stderr, "vr52-sim: write error: %s\n", std::strerror(error));
            return kExitWriteFailed;
        }
        return 0;
    }
    try {
        return Serve(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vr52-sim: %s\n", e.what());
        return kExitLineFailed;
    }
}
