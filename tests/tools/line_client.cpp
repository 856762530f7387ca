#include "line_client.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "device_line.h"
#include "write_all.h"

namespace vr52::test {

namespace {

using Clock = std::chrono::steady_clock;

std::runtime_error Failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

LineClient::LineClient(const std::string& path) : fd_(OpenDeviceLine(path, O_NONBLOCK)) {}

void LineClient::Write(const Bytes& bytes) {
    if (WriteAll(fd_.Get(), bytes) != bytes.size()) throw Failure("write");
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
    return ReadWithin(fd_.Get(), count, bound, &gone_);
}

Bytes LineClient::ReadFor(std::chrono::milliseconds window) {
    return Read(SIZE_MAX, window);
}

}  // namespace vr52::test
