#include "relay.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "protocol/hex_text.h"
#include "protocol/modbus_tcp_frame.h"
#include "rtu_frames.h"
#include "sim_log.h"
#include "system_error.h"
#include "write_all.h"

namespace vr52 {

namespace {

using namespace std::chrono_literals;

// Noise must land after the reader has opened and set up its port, yet before its request.
constexpr auto kNoiseAfterOpen = 20ms;
// libmodbus's own limit between two bytes of a frame; a request left unfinished longer than
// this will never be completed.
constexpr auto kRequestCompletion = 500ms;
// Closing the master throws away what the reader has not read yet. A reader that waits out
// its pause of at most 165 ms before reading has taken the bytes by then. Counted from the
// moment the last byte went out.
constexpr auto kHangUpGrace = 250ms;
// Without an inotify watch, how often to look whether the reader has opened the line.
constexpr auto kOpenProbe = 10ms;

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
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (count == 0) errno = EIO;  // end of file on a terminal: it has hung up
        return false;
    }
}

// Takes complete frames off the front of pending, as told by frameLength.
std::string HeaderText(ModbusTcpHeader header) {
    switch (header) {
        case ModbusTcpHeader::NotModbus:
            return "its protocol id is not 0";
        case ModbusTcpHeader::NoPdu:
            return "its length leaves no function code";
        case ModbusTcpHeader::PduTooLong:
            return "its length is beyond the largest Modbus frame";
        case ModbusTcpHeader::Incomplete:
        case ModbusTcpHeader::Complete:
            break;
    }
    return "its header is incomplete";
}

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

// Each device hangs up once, on its first reply.
Relay::Meter::Meter(std::uint8_t at, const MeterOptions& given)
    : address(at),
      options(given),
      device(at, given.registers),
      hangUpPending(given.faults.hangUpAfter.has_value()) {}

Relay::Relay(const SimOptions& options, ReaderLine& line, int signalFd)
    : options_(options), line_(line), signalFd_(signalFd) {
    for (const auto& [address, meter] : options_.meters) {
        meters_.try_emplace(address, address, meter);
    }
    // A device is always there: its noise goes out once, shortly after start.
    if (line_.ReaderHoldsLine() && options_.noiseBytes > 0) {
        noiseDue_ = Clock::now() + kNoiseAfterOpen;
    }
}

void Relay::Run() {
    while (true) {
        const bool held = line_.ReaderHoldsLine();
        const bool watched = line_.WatchFd() >= 0;
        std::vector<pollfd> fds{
            {signalFd_, POLLIN, 0},
            {line_.WatchFd(), POLLIN, 0},  // a negative descriptor is left out
            {held ? line_.Fd() : -1, POLLIN, 0},
        };
        // Then one for each device, in the order of meters_.
        for (const auto& entry : meters_) fds.push_back({entry.second.device.Fd(), POLLIN, 0});

        auto deadline = NextDeadline();
        if (!held && !watched) {
            const auto probe = Clock::now() + kOpenProbe;
            deadline = deadline ? std::min(*deadline, probe) : probe;
        }
        int timeout = -1;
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
        auto device = fds.begin() + 3;
        for (auto& entry : meters_) {
            if ((device++)->revents != 0) OnDeviceBytes(entry.second);
        }
        // Bytes first: a request written just before a close still counts.
        bool readerGone = false;
        if (fds[2].revents != 0) readerGone = !OnReaderBytes();
        if (fds[1].revents != 0 || readerGone || (!held && !watched)) OnLineEvents(readerGone);
        OnDeadlines(Clock::now());
    }
}

Relay::Clock::time_point Relay::Due(const Output& output) const {
    if (!lastSent_) return output.notBefore;
    return std::max(output.notBefore, *lastSent_ + output.afterPrevious);
}

std::optional<Relay::Clock::time_point> Relay::NextDeadline() const {
    std::optional<Clock::time_point> next;
    auto consider = [&next](Clock::time_point at) { next = next ? std::min(*next, at) : at; };
    if (line_.ReaderHoldsLine()) {
        if (!outputs_.empty()) consider(Due(outputs_.front()));
        if (noiseDue_) consider(*noiseDue_);
    }
    // A Modbus TCP frame says its length, so the stream waits for the rest however long.
    if (!request_.empty() && options_.framing == ReaderFraming::Rtu) {
        consider(requestStarted_ + kRequestCompletion);
    }
    return next;
}

void Relay::OnDeadlines(Clock::time_point now) {
    if (!request_.empty() && options_.framing == ReaderFraming::Rtu &&
        now >= requestStarted_ + kRequestCompletion) {
        LogLine("incomplete request dropped: " + HexText(request_));
        request_.clear();
    }
    if (!line_.ReaderHoldsLine()) return;
    if (noiseDue_ && now >= *noiseDue_) SendNoise();
    while (!outputs_.empty() && now >= Due(outputs_.front())) {
        const Output output = std::move(outputs_.front());
        outputs_.pop_front();
        const bool whole = Send(output.bytes);
        // Taken after the write: the next pause cannot start before this output is out.
        const auto sent = Clock::now();
        if (whole && !output.bytes.empty()) LogSent(output, sent);
        lastSent_ = sent;
        if (output.hangUp) {
            HangUpLine();
            return;
        }
    }
}

void Relay::HangUpLine() {
    outputs_.clear();
    noiseDue_.reset();
    request_.clear();
    LogLine(line_.HangUp());
}

void Relay::OnLineEvents(bool readerGone) {
    using Kind = ReaderLine::Event::Kind;
    for (const auto& event : line_.TakeEvents(readerGone)) {
        switch (event.kind) {
            case Kind::Opened:
                OnLineOpened(event.detail);
                break;
            case Kind::Closed:
                OnLineClosed(event.detail);
                break;
            case Kind::Refused:
                LogLine("second connection refused: " + event.detail);
                break;
        }
    }
}

void Relay::OnLineOpened(const std::string& detail) {
    LogLine("line opened" + (detail.empty() ? std::string() : ": " + detail));
    if (options_.noiseBytes > 0) noiseDue_ = Clock::now() + kNoiseAfterOpen;
}

void Relay::OnLineClosed(const std::string& detail) {
    bool hangUp = false;
    std::size_t unsent = 0;
    for (const auto& output : outputs_) {
        unsent += output.bytes.size();
        hangUp = hangUp || output.hangUp;
    }
    outputs_.clear();
    noiseDue_.reset();
    const Bytes partial = std::exchange(request_, {});
    if (hangUp) {
        // The reader left before the hang-up; it still happens, once, as announced.
        LogLine(line_.HangUp());
    } else {
        line_.DiscardUnread();
    }
    // Logged once the line is ready again, so that whoever waits for it may reopen at once.
    LogLine("line closed" + (detail.empty() ? std::string() : ": " + detail));
    if (unsent > 0) LogLine(std::to_string(unsent) + " reply bytes not sent: the line was closed");
    if (!partial.empty()) LogLine("incomplete request dropped: " + HexText(partial));
}

bool Relay::OnReaderBytes() {
    const bool wasEmpty = request_.empty();
    const std::size_t before = request_.size();
    const bool open = ReadAvailable(line_.Fd(), request_);
    if (options_.echo && request_.size() > before) {
        Echo(Bytes(request_.begin() + static_cast<std::ptrdiff_t>(before), request_.end()));
    }
    if (options_.framing == ReaderFraming::ModbusTcp) {
        TakeModbusTcpRequests();
    } else {
        TakeRtuRequests(wasEmpty);
    }
    return open;
}

void Relay::TakeRtuRequests(bool wasEmpty) {
    const auto frames = TakeFrames(request_, RequestFrameLength);
    // What is left over is the start of a new request.
    if (!request_.empty() && (wasEmpty || !frames.empty())) requestStarted_ = Clock::now();
    for (const auto& frame : frames) OnRequest(frame, frame, std::nullopt);
}

// Whole frames by their header's length, however the stream cut them. A header that is no
// Modbus TCP leaves no way to the next frame: the connection is closed, as a gateway does.
void Relay::TakeModbusTcpRequests() {
    while (true) {
        const ModbusTcpFrameSize size = ModbusTcpFrameLength(request_);
        if (size.header == ModbusTcpHeader::Incomplete) return;
        if (size.header != ModbusTcpHeader::Complete) {
            LogLine("no Modbus TCP request: " + HexText(request_) + " (" + HeaderText(size.header) +
                    ")");
            HangUpLine();
            return;
        }
        if (request_.size() < size.bytes) return;
        const auto end = request_.begin() + static_cast<std::ptrdiff_t>(size.bytes);
        const Bytes frame(request_.begin(), end);
        request_.erase(request_.begin(), end);
        const std::optional<Bytes> rtu = RtuFromModbusTcp(frame);
        // libmodbus finds the end of a request by its function: one of another length would
        // put it out of step with the requests after it.
        if (!rtu || RequestFrameLength(*rtu) != rtu->size()) {
            LogLine("request " + HexText(frame) + " dropped: function " +
                    std::to_string(frame[kMbapHeaderBytes]) + " takes another length on the bus");
            continue;
        }
        OnRequest(*rtu, frame, ModbusTcpTransactionId(frame));
    }
}

void Relay::OnRequest(const Bytes& frame, const Bytes& received,
                      std::optional<std::uint16_t> transaction) {
    const std::uint8_t address = frame[0];
    std::string line = "request " + HexText(received) + " for address " + std::to_string(address);
    if (transaction) {
        line += " (transaction " + std::to_string(*transaction) + ", on the bus " + HexText(frame) +
                ")";
    }
    LogLine(line);
    if (noiseDue_) SendNoise();  // noise belongs before the request's answer
    // A broadcast reaches every device on a line; libmodbus answers none.
    if (address == MODBUS_BROADCAST_ADDRESS) {
        for (auto& entry : meters_) Forward(entry.second, frame);
        return;
    }
    // Filtered here rather than in libmodbus: after a request for another address libmodbus
    // waits for that device's reply and would take our next request for it.
    const auto meter = meters_.find(address);
    if (meter == meters_.end()) {
        LogLine("no reply: request for address " + std::to_string(address) + ", " +
                AddressesText());
        return;
    }
    if (transaction) meter->second.transactions.push_back(*transaction);
    Forward(meter->second, frame);
}

void Relay::Forward(Meter& meter, const Bytes& frame) {
    if (WriteAll(meter.device.Fd(), frame) < frame.size()) {
        throw SystemError("forwarding a request to libmodbus");
    }
}

std::string Relay::AddressesText() const {
    if (meters_.size() == 1) return "this device is " + std::to_string(meters_.begin()->first);
    std::string text = "the devices are ";
    for (auto it = meters_.begin(); it != meters_.end(); ++it) {
        if (it != meters_.begin()) text += ", ";
        text += std::to_string(it->first);
    }
    return text;
}

void Relay::OnDeviceBytes(Meter& meter) {
    if (!ReadAvailable(meter.device.Fd(), meter.reply)) {
        throw SystemError("reading libmodbus's line");
    }
    for (const auto& frame : TakeFrames(meter.reply, ReplyFrameLength)) OnReply(meter, frame);
}

std::optional<Bytes> Relay::ForReader(Meter& meter, const Bytes& frame) {
    if (options_.framing == ReaderFraming::Rtu) return frame;
    if (meter.transactions.empty()) return std::nullopt;
    const std::uint16_t transaction = meter.transactions.front();
    meter.transactions.pop_front();
    return ModbusTcpFromRtu(frame, transaction);
}

void Relay::OnReply(Meter& meter, const Bytes& frame) {
    const std::string from = " from address " + std::to_string(meter.address);
    const std::optional<Bytes> reply = ForReader(meter, frame);
    if (!reply) {
        LogLine("no reply: libmodbus answered " + HexText(frame) + from + " to no request");
        return;
    }
    ReplyPlan plan = PlanReply(*reply, meter.options.faults, meter.hangUpPending, options_.framing);
    if (plan.bytes.empty() && !plan.hangUp) {
        LogLine("no reply (" + plan.description + ")" + from + ", libmodbus answered " +
                HexText(frame));
        return;
    }
    LogLine("reply " + HexText(plan.bytes) + " (" + plan.description + ")" + from);
    if (!line_.ReaderHoldsLine()) {
        LogLine("reply not sent: the line is closed");
        return;
    }
    // One answer after another, as a device on a line gives them: the queue goes out in order.
    const auto start = Clock::now() + plan.delay;
    if (plan.spacing.count() == 0) {
        if (!plan.bytes.empty()) outputs_.push_back({start, {}, plan.bytes, false, 0, 0});
    } else {
        for (std::size_t i = 0; i < plan.bytes.size(); ++i) {
            const Clock::duration pause = i == 0 ? Clock::duration{} : plan.spacing;
            outputs_.push_back({start, pause, {plan.bytes[i]}, false, i + 1, plan.bytes.size()});
        }
    }
    if (plan.hangUp) {
        meter.hangUpPending = false;
        outputs_.push_back({start + kHangUpGrace, kHangUpGrace, {}, true, 0, 0});
    }
    OnDeadlines(Clock::now());
}

// At once, ahead of any reply still to go: the adapter hears the bytes as they go out. Noise
// due after the opening came before the request, so it comes before its echo too.
void Relay::Echo(const Bytes& bytes) {
    if (noiseDue_) SendNoise();
    if (Send(bytes)) LogLine("echoed " + HexText(bytes));
}

void Relay::SendNoise() {
    noiseDue_.reset();
    const Bytes noise = NoiseBytes(options_.noiseBytes);
    Send(noise);
    LogLine("noise sent: " + HexText(noise));
}

bool Relay::Send(const Bytes& bytes) {
    const std::size_t done = WriteAll(line_.Fd(), bytes);
    if (done == bytes.size()) return true;
    const int error = errno;
    LogLine(std::to_string(bytes.size() - done) +
            " bytes not sent: " + (error != 0 ? std::strerror(error) : "line full"));
    return false;
}

// Written once the bytes are on the line, so that a watcher of the log knows they are there.
// For spaced bytes, the pause actually kept since the byte before.
void Relay::LogSent(const Output& output, Clock::time_point at) {
    if (output.spacedByte == 0) {
        LogLine("reply sent: " + std::to_string(output.bytes.size()) + " bytes");
        return;
    }
    std::string line = "reply byte " + std::to_string(output.spacedByte) + " of " +
                       std::to_string(output.spacedCount) + " sent";
    if (output.spacedByte > 1 && lastSent_) {
        const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(at - *lastSent_);
        line += ' ';
        line += std::to_string(pause.count());
        line += " ms after the one before";
    }
    LogLine(line);
}

}  // namespace vr52
