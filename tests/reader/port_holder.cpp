// Holds a serial device open for as long as its standard input stays open: the "other
// program" of the port-in-use tests. Prints "open" once it holds the device.
//
//   port_holder DEVICE          the way the reader opens it (lock file, exclusive mode, lock)
//   port_holder --plain DEVICE  a bare open(2), like cat or a script: no lock of any kind
//   port_holder --flock DEVICE  a bare open(2) and an advisory lock (flock) on the device
//   port_holder --exclusive DEVICE
//                               a bare open(2) and the device's exclusive mode (TIOCEXCL)
//   port_holder --try DEVICE    not a holder: opens the device once the reader's way and says
//                               "opened", or what refused it on three lines: "refused KIND"
//                               (the number of the kind), the message and the detail
//   port_holder --wait DEVICE   the reader's way, then waits for a byte as a read does, with
//                               the stop signals installed; a stop signal ends the wait, the
//                               port is closed and the exit status is 128 + the signal

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "port/posix_com_port.h"
#include "port/stop_signals.h"

namespace {

// Only a hang reaches it: the tests end the wait with a signal.
constexpr std::chrono::minutes kWaitLimit{5};

void WaitForEndOfInput() {
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
}

void Say(const std::string& line) {
    std::puts(line.c_str());
    std::fflush(stdout);
}

enum class Bare { Plain, Lock, Exclusive };

int HoldBare(const std::string& device, Bare how) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Say(std::string("error: ") + std::strerror(errno));
        return 1;
    }
    if (how == Bare::Lock && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        Say(std::string("error: flock: ") + std::strerror(errno));
        return 1;
    }
    if (how == Bare::Exclusive && ::ioctl(fd, TIOCEXCL) != 0) {
        Say(std::string("error: TIOCEXCL: ") + std::strerror(errno));
        return 1;
    }
    Say("open");
    WaitForEndOfInput();
    ::close(fd);
    return 0;
}

int HoldAsReader(const std::string& device, bool wait) {
    if (wait) vr52::InstallStopSignals();
    vr52::PosixComPort port([device](int) { return device; });
    try {
        port.SetOpen(true);
        Say("open");
        if (wait) {
            const bool byte = port.WaitForChar(kWaitLimit);
            port.SetOpen(false);
            Say(byte ? "byte" : "time up");
            return 0;
        }
    } catch (const vr52::EComPortError& error) {
        port.SetOpen(false);
        Say(std::string("error: ") + error.what());
        if (error.Kind() == vr52::ComPortErrorKind::Interrupted) return 128 + vr52::StopSignal();
        return 1;
    }
    WaitForEndOfInput();
    port.SetOpen(false);
    return 0;
}

int TryOnce(const std::string& device) {
    vr52::PosixComPort port([device](int) { return device; });
    try {
        port.SetOpen(true);
    } catch (const vr52::EComPortError& error) {
        Say("refused " + std::to_string(static_cast<int>(error.Kind())));
        Say(error.Message());
        Say(error.Detail());
        return 0;
    }
    port.SetOpen(false);
    Say("opened");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc == 3 ? argv[1] : "";
    if (argc < 2 || argc > 3 ||
        (argc == 3 && mode != "--plain" && mode != "--flock" && mode != "--exclusive" &&
         mode != "--wait" && mode != "--try")) {
        std::fputs("usage: port_holder [--plain | --flock | --exclusive | --wait | --try] DEVICE\n",
                   stderr);
        return 2;
    }
    const std::string device = argv[argc - 1];
    if (mode == "--plain") return HoldBare(device, Bare::Plain);
    if (mode == "--flock") return HoldBare(device, Bare::Lock);
    if (mode == "--exclusive") return HoldBare(device, Bare::Exclusive);
    if (mode == "--try") return TryOnce(device);
    return HoldAsReader(device, mode == "--wait");
}
