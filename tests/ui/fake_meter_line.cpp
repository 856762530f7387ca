/*
 * Plays the meter's end of a pseudo-terminal: a background thread collects one request from the
 * master side and writes back a prepared reply. That thread fills request_ without a lock, so the
 * other methods join it before they touch the buffer.
 */
#include "fake_meter_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "write_all.h"

namespace vr52::test {
namespace {

constexpr std::size_t kRequestSize = 8;
// Guards against a hung test only: the request comes as soon as the reader sends it.
constexpr auto kRequestWait = std::chrono::seconds(60);

}  // namespace

// Holding the slave open here keeps the master from seeing a hang-up when a reader closes its own
// descriptor.
FakeMeterLine::FakeMeterLine()
    : line_(OpenPseudoTerminal()),
      slave_(::open(line_.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (!slave_) throw std::runtime_error("cannot open " + line_.slavePath);
    // No echo and no translation even before the reader sets the line up.
    termios settings{};
    tcgetattr(slave_.Get(), &settings);
    cfmakeraw(&settings);
    tcsetattr(slave_.Get(), TCSANOW, &settings);
}

FakeMeterLine::~FakeMeterLine() {
    if (answerer_.joinable()) answerer_.join();
}

void FakeMeterLine::AnswerNextRequest(std::vector<std::uint8_t> reply) {
    // Assigning to a std::thread that is still joinable would terminate the program, so the
    // earlier answer is finished first.
    if (answerer_.joinable()) answerer_.join();
    request_.clear();
    answerer_ = std::thread([this, reply = std::move(reply)] {
        const auto deadline = std::chrono::steady_clock::now() + kRequestWait;
        while (request_.size() < kRequestSize) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            pollfd wanted{line_.master.Get(), POLLIN, 0};
            if (poll(&wanted, 1, static_cast<int>(left.count())) <= 0) continue;
            std::uint8_t bytes[kRequestSize];
            // Asks only for what is missing: after 3 bytes at most 5 more, so anything beyond the
            // request stays queued.
            const ssize_t n = read(line_.master.Get(), bytes, kRequestSize - request_.size());
            if (n > 0) request_.insert(request_.end(), bytes, bytes + n);
        }
        WriteAll(line_.master.Get(), reply);
    });
}

// Blocks until the request is complete or the wait has run out; in the latter case the result is
// shorter than eight bytes.
std::vector<std::uint8_t> FakeMeterLine::TakenRequest() {
    if (answerer_.joinable()) answerer_.join();
    return request_;
}

}  // namespace vr52::test
