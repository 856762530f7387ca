#include "port/posix_com_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>

#include "port/device_holders.h"
#include "port/device_lock.h"
#include "port/device_path.h"
#include "port/port_access.h"
#include "port/port_assignment.h"
#include "port/port_errors.h"
#include "port/stop_signals.h"
#include "protocol/line_settings.h"

namespace vr52 {

namespace {

// How often a lock file may come back between our look and our creation before we give up:
// only a program that keeps taking the device gets there.
constexpr int kLockAttempts = 3;

// The most a read takes from the driver at once.
constexpr std::size_t kReadChunkBytes = 1024;

std::optional<speed_t> SpeedOf(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return std::nullopt;
    }
}

std::optional<tcflag_t> SizeOf(int dataBits) {
    switch (dataBits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        case 8:
            return CS8;
        default:
            return std::nullopt;
    }
}

// Throws the error for a lock file that keeps the port closed; returns when there is none.
void RefuseLockInTheWay(const std::string& lockFile, const LockFileLook& look) {
    switch (look.state) {
        case LockFileState::Absent:
        case LockFileState::Removed:
            return;
        case LockFileState::CannotRemove:
            throw PortBusyError(lockFile, true);
        case LockFileState::OwnerAlive:
            throw LockInTheWayError(lockFile, look.what, false);
        case LockFileState::NotALockFile:
            throw LockInTheWayError(lockFile, look.what, true);
    }
}

}  // namespace

PosixComPort::PosixComPort() : PosixComPort(AssignedPortDevice) {}

PosixComPort::PosixComPort(DeviceNamer namer, std::optional<Rs485Settings> rs485)
    : namer_(std::move(namer)), rs485_(rs485), baud_(kLineBaud), dataBits_(kLineDataBits) {}

PosixComPort::~PosixComPort() {
    Close();
}

void PosixComPort::SetOpen(bool open) {
    if (open && !Open()) Opening();
    if (open || !Open()) return;
    // Unsent output and untaken input go with the line.
    ::tcflush(line_.Get(), TCIOFLUSH);
    Close();
}

void PosixComPort::Close() {
    // The driver's own direction back before the line goes, a failed read's closing too.
    if (earlierRs485_ && line_.Get() >= 0) earlierRs485_->Restore(line_.Get());
    earlierRs485_.reset();
    // The device first: once the lock file has gone, the next opener finds it free.
    line_ = Descriptor();
    lock_.Remove();
    input_.clear();
    output_.clear();
}

void PosixComPort::Opening() {
    device_ = namer_(comNumber_);
    input_.clear();
    output_.clear();
    baud_ = kLineBaud;
    dataBits_ = kLineDataBits;
    // Whatever the system would say of it (a folder closed to this user refuses access).
    if (IsUnusableDevice(device_)) throw OpenError(ENOENT, device_, ENOENT);
    // One adapter, one lock file, whatever name reached it.
    const std::string real = RealDevicePath(device_);
    // A device that is not there is told so before its lock file is taken: a second program
    // trying the same missing device meanwhile would find that lock and take the device for
    // held.
    if (const int missing = DeviceAccessError(real); missing == ENOENT || missing == ENOTDIR) {
        throw OpenError(missing, device_, missing);
    }
    OwnLockFile lock = TakeLockFile(real);
    // Never our controlling terminal; not blocked by a modem line that is down.
    Descriptor line(::open(real.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (line.Get() < 0) {
        const int error = errno;
        // EBUSY: another opening's exclusive mode. A refusal that access(2) does not share
        // comes from a holder too.
        if (error == EBUSY ||
            ((error == EACCES || error == EPERM) && DeviceAccessError(real) == 0)) {
            throw DeviceHeldError(device_, OtherHolderOfDevice(real));
        }
        throw OpenError(error, device_, DeviceAccessError(device_), DeviceGroupAccessOf(device_));
    }
    // No other opening from now on, but root's; a file that is no terminal refuses it. Whether
    // it was on before: another holder's is not ours to end (unknown counts as on).
    int exclusiveBefore = 1;
    ::ioctl(line.Get(), TIOCGEXCL, &exclusiveBefore);
    if (::ioctl(line.Get(), TIOCEXCL) != 0) throw OpenError(errno, device_, 0);
    std::optional<EarlierRs485Mode> earlierRs485;
    try {
        // Root passes TIOCEXCL, and a program without a lock file passes the lock file.
        if (!LockOpenDevice(line.Get())) {
            throw DeviceHeldError(device_, OtherHolderOfDevice(real));
        }
        // Before the line's settings: a driver without the mode leaves the line as it found it.
        if (rs485_) earlierRs485 = SwitchOnRs485Mode(line.Get(), device_, *rs485_);
        SetUpLine(line.Get());
    } catch (...) {
        // A failed opening leaves the line as it was: the next program opens it as before.
        if (earlierRs485) earlierRs485->Restore(line.Get());
        if (exclusiveBefore == 0) ::ioctl(line.Get(), TIOCNXCL);
        throw;
    }
    // Raised for as long as the port is open; a device without modem lines (a pseudo-terminal,
    // some adapters) refuses this, and the meter does not need them, so that is no failure. In
    // the RS-485 mode RTS is the kernel's, switched around each sending.
    int modemLines = earlierRs485 ? TIOCM_DTR : TIOCM_DTR | TIOCM_RTS;
    ::ioctl(line.Get(), TIOCMBIS, &modemLines);
    // A new opening starts with empty queues, whatever the driver kept.
    ::tcflush(line.Get(), TCIOFLUSH);
    line_ = std::move(line);
    lock_ = std::move(lock);
    earlierRs485_ = earlierRs485;
}

OwnLockFile PosixComPort::TakeLockFile(const std::string& real) {
    const std::string path = SerialLockFilePath(real);
    OwnLockFile lock;
    // No lock directory this user may write: the exclusive mode and the device lock guard the
    // line alone.
    if (path.empty()) return lock;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        const int error = CreateLockFile(path, lock);
        if (error == 0) return lock;
        if (error != EEXIST) return lock;  // as without a lock directory
        // Something stands there: only a lock whose owner is proven gone is removed.
        const LockFileLook look = LookAtLockFile(path);
        RefuseLockInTheWay(path, look);
    }
    throw PortBusyError();
}

void PosixComPort::SetUpLine(int line) {
    termios settings{};
    if (::tcgetattr(line, &settings) != 0) throw OpenError(errno, device_, 0);
    // Raw bytes both ways: no line editing, no echo, no signals, no translation.
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF | IXANY | INPCK);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // 8N1 without flow control; CLOCAL: the modem lines neither block nor end the line.
    static_assert(kLineDataBits == 8 && kLineParity == 'N' && kLineStopBits == 1);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    // A read of none then means the line has hung up; "nothing yet" is EAGAIN (O_NONBLOCK).
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, B19200) != 0 || ::cfsetospeed(&settings, B19200) != 0 ||
        ::tcsetattr(line, TCSANOW, &settings) != 0) {
        throw SetupError(device_, std::strerror(errno));
    }
}

void PosixComPort::ApplySettings() {
    termios settings{};
    const std::optional<speed_t> speed = SpeedOf(baud_);
    const std::optional<tcflag_t> size = SizeOf(dataBits_);
    if (!speed || !size) throw SetupError(device_, std::strerror(EINVAL));
    if (::tcgetattr(line_.Get(), &settings) != 0) throw SetupError(device_, std::strerror(errno));
    settings.c_cflag = (settings.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | *size;
    if (::cfsetispeed(&settings, *speed) != 0 || ::cfsetospeed(&settings, *speed) != 0 ||
        ::tcsetattr(line_.Get(), TCSANOW, &settings) != 0) {
        throw SetupError(device_, std::strerror(errno));
    }
}

void PosixComPort::SetComNumber(int number) {
    if (!Open()) comNumber_ = number;
}

void PosixComPort::SetBaud(int baud) {
    if (!Open() || baud_ == baud) return;
    baud_ = baud;
    ApplySettings();
}

void PosixComPort::SetParity(Parity) {
    // pNone is the only parity there is, and the opening set it.
}

void PosixComPort::SetDataBits(int dataBits) {
    if (!Open() || dataBits_ == dataBits) return;
    dataBits_ = dataBits;
    ApplySettings();
}

void PosixComPort::PutBlock(const std::uint8_t* data, std::size_t length) {
    if (!Open()) Fail(LineError(EBADF, device_));
    output_.insert(output_.end(), data, data + length);
    // What the driver cannot take at once goes out on the next wait.
    WriteWaiting();
}

void PosixComPort::WriteWaiting() {
    while (!output_.empty()) {
        const ssize_t written = ::write(line_.Get(), output_.data(), output_.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (written < 0) Fail(LineError(errno, device_));
        output_.erase(output_.begin(), output_.begin() + written);
    }
}

bool PosixComPort::ReadWaiting() {
    const std::size_t room = kInputBufferBytes - std::min(input_.size(), kInputBufferBytes);
    if (room == 0) return true;  // full: the rest waits in the driver
    std::uint8_t chunk[kReadChunkBytes];
    while (true) {
        const ssize_t got = ::read(line_.Get(), chunk, std::min(room, sizeof chunk));
        if (got > 0) {
            input_.insert(input_.end(), chunk, chunk + got);
            return true;
        }
        if (got == 0) Fail(HangUpError(device_));
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
        Fail(LineError(errno, device_));
    }
}

void PosixComPort::Fail(const EComPortError& error) {
    // A line that is gone lets its lock file go at once: the device's name may soon stand for
    // another device (an adapter plugged in, a new pseudo-terminal), which the lock would keep
    // closed to everybody until this port is closed.
    if (error.Kind() == ComPortErrorKind::HungUp) lock_.Remove();
    throw error;
}

bool PosixComPort::CharReady() {
    return !input_.empty() || Take(0);
}

std::uint8_t PosixComPort::GetChar() {
    if (input_.empty()) Fail(LineError(EAGAIN, device_));
    const std::uint8_t byte = input_.front();
    input_.pop_front();
    return byte;
}

bool PosixComPort::WaitForChar(std::chrono::milliseconds timeout) {
    if (!input_.empty()) return true;
    const auto limited = std::clamp<std::chrono::milliseconds::rep>(
        timeout.count(), 0, std::numeric_limits<int>::max());
    return Take(static_cast<int>(limited));
}

// One poll(2) for the line and the stop signals' pipe: a stop ends the wait at once.
bool PosixComPort::Take(int timeoutMs) {
    if (!Open()) Fail(LineError(EBADF, device_));
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int stopFd = StopSignalFd();
    while (true) {
        if (StopSignal() != 0) throw InterruptedError(StopSignal());
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const auto leftMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(
            0, std::min<std::chrono::milliseconds::rep>(left.count(),
                                                        std::numeric_limits<int>::max())));
        // Bytes that the driver could not take at once go out while we wait.
        const auto lineEvents = static_cast<short>(POLLIN | (output_.empty() ? 0 : POLLOUT));
        pollfd waits[] = {{line_.Get(), lineEvents, 0}, {stopFd, POLLIN, 0}};
        const int ready = ::poll(waits, stopFd >= 0 ? 2 : 1, leftMs);
        if (ready < 0) {
            if (errno == EINTR) continue;  // a signal: the loop's start looks which
            Fail(LineError(errno, device_));
        }
        if (ready == 0) return false;  // time is up
        const short line = waits[0].revents;
        if (line == 0) continue;  // the stop signals' pipe
        if ((line & POLLOUT) != 0) WriteWaiting();
        // A hang-up may come with the last bytes: those are taken first.
        if ((line & (POLLIN | POLLHUP | POLLERR)) != 0 && ReadWaiting()) return true;
        if ((line & (POLLHUP | POLLERR | POLLNVAL)) != 0) Fail(HangUpError(device_));
        if (leftMs == 0) return false;
    }
}

}  // namespace vr52
