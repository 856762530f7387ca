#include "fake_meter_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace vr52::test {
namespace {

constexpr std::size_t kRequestSize = 8;
// Guards against a hung test only: the request comes as soon as the reader sends it.
constexpr auto kRequestWait = std::chrono::seconds(60);

}  // namespace

FakeMeterLine::FakeMeterLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    slavePath_ = ptsname(master_);
    slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) throw std::runtime_error("cannot open " + slavePath_);
    // No echo and no translation even before the reader sets the line up.
    termios settings{};
    tcgetattr(slave_, &settings);
    cfmakeraw(&settings);
    tcsetattr(slave_, TCSANOW, &settings);
}

FakeMeterLine::~FakeMeterLine() {
    if (answerer_.joinable()) answerer_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

void FakeMeterLine::AnswerNextRequest(std::vector<std::uint8_t> reply) {
    if (answerer_.joinable()) answerer_.join();
    request_.clear();
    answerer_ = std::thread([this, reply = std::move(reply)] {
        const auto deadline = std::chrono::steady_clock::now() + kRequestWait;
        while (request_.size() < kRequestSize) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            pollfd wanted{master_, POLLIN, 0};
            if (poll(&wanted, 1, static_cast<int>(left.count())) <= 0) continue;
            std::uint8_t bytes[kRequestSize];
            const ssize_t n = read(master_, bytes, kRequestSize - request_.size());
            if (n > 0) request_.insert(request_.end(), bytes, bytes + n);
        }
        const ssize_t written = write(master_, reply.data(), reply.size());
        (void)written;
    });
}

std::vector<std::uint8_t> FakeMeterLine::TakenRequest() {
    if (answerer_.joinable()) answerer_.join();
    return request_;
}

}  // namespace vr52::test
