#include "relay.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include "hex_text.h"
#include "rtu_frames.h"
#include "sim_log.h"
#include "system_error.h"

namespace vr52 {

namespace {

using namespace std::chrono_literals;

// Noise must land after the reader has opened and set up its port, yet before its request.
constexpr auto kNoiseAfterOpen = 20ms;
// libmodbus's own limit between two bytes of a frame; a request left unfinished longer than
// this will never be completed.
constexpr auto kRequestCompletion = 500ms;
// Without an inotify watch, how often to look whether the reader has opened the line.
constexpr auto kOpenProbe = 10ms;
constexpr std::uint8_t kBroadcast = 0;

// Reads what is there now. Returns false when the descriptor reports an error or end.
bool ReadAvailable(int fd, Bytes& into) {
    std::array<std::uint8_t, 512> buffer{};
    while (true) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count > 0) {
            into.insert(into.end(), buffer.begin(), buffer.begin() + count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Takes complete frames off the front of pending, as told by frameLength.
template <typename Length>
std::vector<Bytes> TakeFrames(Bytes& pending, Length frameLength) {
    std::vector<Bytes> frames;
    while (true) {
        const auto length = frameLength(std::span<const std::uint8_t>(pending));
        if (!length || pending.size() < *length) break;
        const auto end = pending.begin() + static_cast<std::ptrdiff_t>(*length);
        frames.emplace_back(pending.begin(), end);
        pending.erase(pending.begin(), end);
    }
    return frames;
}

}  // namespace

Relay::Relay(const SimOptions& options, ReaderLine& line, ModbusDevice& device, int signalFd)
    : options_(options),
      line_(line),
      device_(device),
      signalFd_(signalFd),
      hangUpPending_(options.faults.hangUpAfter.has_value()) {
    // A device is always there: its noise goes out once, shortly after start.
    if (line_.ReaderHoldsLine() && options_.faults.noiseBytes > 0) {
        noiseDue_ = Clock::now() + kNoiseAfterOpen;
    }
}

void Relay::Run() {
    while (true) {
        std::array<pollfd, 3> fds{};
        fds[0] = {signalFd_, POLLIN, 0};
        fds[1] = {device_.Fd(), POLLIN, 0};
        const bool held = line_.ReaderHoldsLine();
        fds[2] = {held ? line_.Fd() : line_.WatchFd(), POLLIN, 0};

        int timeout = -1;
        auto deadline = NextDeadline();
        if (!held && line_.WatchFd() < 0) {
            const auto probe = Clock::now() + kOpenProbe;
            deadline = deadline ? std::min(*deadline, probe) : probe;
        }
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }

        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            throw SystemError("poll");
        }
        if (fds[0].revents != 0) return;
        if (fds[1].revents != 0) OnDeviceBytes();
        if (fds[2].revents != 0) {
            if (held) {
                OnReaderBytes();
            } else {
                OnLineChange();
            }
        } else if (!held && line_.WatchFd() < 0) {
            OnLineChange();
        }
        OnDeadlines(Clock::now());
    }
}

std::optional<Relay::Clock::time_point> Relay::NextDeadline() const {
    std::optional<Clock::time_point> next;
    auto consider = [&next](Clock::time_point at) { next = next ? std::min(*next, at) : at; };
    if (line_.ReaderHoldsLine()) {
        if (!outputs_.empty()) consider(outputs_.front().due);
        if (noiseDue_) consider(*noiseDue_);
    }
    if (!request_.empty()) consider(requestStarted_ + kRequestCompletion);
    return next;
}

void Relay::OnDeadlines(Clock::time_point now) {
    if (!request_.empty() && now >= requestStarted_ + kRequestCompletion) {
        LogLine("incomplete request dropped: " + HexText(request_));
        request_.clear();
    }
    if (!line_.ReaderHoldsLine()) return;
    if (noiseDue_ && now >= *noiseDue_) SendNoise();
    while (!outputs_.empty() && now >= outputs_.front().due) {
        const Output output = std::move(outputs_.front());
        outputs_.pop_front();
        Send(output.bytes);
        if (output.hangUp) {
            outputs_.clear();
            noiseDue_.reset();
            LogLine(line_.HangUp());
            return;
        }
    }
}

void Relay::OnLineChange() {
    if (line_.Refresh()) LineChanged();
}

void Relay::LineChanged() {
    if (line_.ReaderHoldsLine()) {
        LogLine("line opened");
        if (options_.faults.noiseBytes > 0) noiseDue_ = Clock::now() + kNoiseAfterOpen;
        return;
    }
    LogLine("line closed");
    if (!outputs_.empty()) {
        std::size_t count = 0;
        for (const auto& output : outputs_) count += output.bytes.size();
        LogLine(std::to_string(count) + " reply bytes not sent: the line was closed");
    }
    outputs_.clear();
    noiseDue_.reset();
    if (!request_.empty()) LogLine("incomplete request dropped: " + HexText(request_));
    request_.clear();
    line_.DiscardUnread();
}

void Relay::OnReaderBytes() {
    const bool wasEmpty = request_.empty();
    const bool open = ReadAvailable(line_.Fd(), request_);
    const auto frames = TakeFrames(request_, RequestFrameLength);
    // What is left over is the start of a new request.
    if (!request_.empty() && (wasEmpty || !frames.empty())) requestStarted_ = Clock::now();
    for (const auto& frame : frames) OnRequest(frame);
    if (!open) {
        // A pty master reads an error once the reader has closed the slave; a device that
        // fails this way has gone.
        if (!line_.Refresh()) throw SystemError("reading " + line_.Path());
        LineChanged();
    }
}

void Relay::OnRequest(const Bytes& frame) {
    LogLine("request " + HexText(frame));
    if (noiseDue_) SendNoise();  // noise belongs before the request's answer
    const std::uint8_t address = frame[0];
    // Filtered here rather than in libmodbus: after a request for another address libmodbus
    // waits for that device's reply and would take our next request for it.
    if (address != options_.address && address != kBroadcast) {
        LogLine("no reply: request for address " + std::to_string(address) + ", this device is " +
                std::to_string(options_.address));
        return;
    }
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t written = ::write(device_.Fd(), frame.data() + done, frame.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw SystemError("forwarding a request to libmodbus");
        done += static_cast<std::size_t>(written);
    }
}

void Relay::OnDeviceBytes() {
    if (!ReadAvailable(device_.Fd(), reply_)) throw SystemError("reading libmodbus's line");
    for (const auto& frame : TakeFrames(reply_, ReplyFrameLength)) OnReply(frame);
}

void Relay::OnReply(const Bytes& frame) {
    ReplyPlan plan = PlanReply(frame, options_.faults, hangUpPending_);
    if (plan.bytes.empty() && !plan.hangUp) {
        LogLine("no reply (" + plan.description + "), libmodbus answered " + HexText(frame));
        return;
    }
    LogLine("reply " + HexText(plan.bytes) + " (" + plan.description + ")");
    if (!line_.ReaderHoldsLine()) {
        LogLine("reply not sent: the line is closed");
        return;
    }
    if (plan.hangUp) hangUpPending_ = false;
    const auto start = Clock::now() + plan.delay;
    if (plan.spacing.count() == 0) {
        outputs_.push_back({start, plan.bytes, plan.hangUp});
    } else {
        for (std::size_t i = 0; i < plan.bytes.size(); ++i) {
            const bool last = i + 1 == plan.bytes.size();
            outputs_.push_back({start + plan.spacing * static_cast<long>(i),
                                {plan.bytes[i]},
                                last && plan.hangUp});
        }
        if (plan.bytes.empty()) outputs_.push_back({start, {}, plan.hangUp});
    }
    OnDeadlines(Clock::now());
}

void Relay::SendNoise() {
    noiseDue_.reset();
    const Bytes noise = NoiseBytes(options_.faults.noiseBytes);
    Send(noise);
    LogLine("noise sent: " + HexText(noise));
}

void Relay::Send(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(line_.Fd(), bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            LogLine(std::to_string(bytes.size() - done) +
                    " bytes not sent: " + (written < 0 ? std::strerror(errno) : "line full"));
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace vr52
