#include "line_client.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vr52::test {

namespace {

using Clock = std::chrono::steady_clock;

std::runtime_error Failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

LineClient::LineClient(const std::string& path)
    : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) throw Failure("open " + path);
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) {
        ::close(fd_);
        throw Failure("tcgetattr " + path);
    }
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B19200);
    ::cfsetospeed(&settings, B19200);
    settings.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd_, TCSANOW, &settings);
}

LineClient::~LineClient() {
    ::close(fd_);
}

void LineClient::Write(const Bytes& bytes) {
    if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw Failure("write");
    }
}

Bytes ReadWithin(int fd, std::size_t count, std::chrono::milliseconds bound, bool* gone) {
    Bytes bytes;
    const auto deadline = Clock::now() + bound;
    while (bytes.size() < count) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            throw Failure("poll");
        }
        if (ready.revents == 0) continue;
        std::array<std::uint8_t, 256> buffer{};
        const std::size_t want = std::min(buffer.size(), count - bytes.size());
        const ssize_t got = ::read(fd, buffer.data(), want);
        if (got > 0) {
            bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            if (gone != nullptr) *gone = true;  // a hung-up terminal reads end of file or EIO
            break;
        }
    }
    return bytes;
}

Bytes LineClient::Read(std::size_t count, std::chrono::milliseconds bound) {
    if (gone_) return {};
    return ReadWithin(fd_, count, bound, &gone_);
}

Bytes LineClient::ReadFor(std::chrono::milliseconds window) {
    return Read(SIZE_MAX, window);
}

}  // namespace vr52::test
