#include "port/network_link.h"

#include <algorithm>
#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "port/link_address.h"
#include "port/network_link_system.h"
#include "port/stop_signals.h"
#include "protocol/modbus_tcp_frame.h"
#include "protocol/modbus_tcp_stream.h"
#include "texts/port_error_texts.h"
#include "texts/texts.h"

namespace vr52 {
namespace {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

// What one read from the socket may take: several replies' worth.
constexpr std::size_t kReadChunkBytes = 512;
// Received bytes that the link holds for its reader, as the serial port's input buffer: past
// this it reads no more, and TCP holds back a gateway that never stops sending.
constexpr std::size_t kMostWaitingBytes = 4096;
// How long a connection under way may take to end once it is given up; the system ends it at
// once, so only a broken one takes this long.
constexpr std::chrono::milliseconds kAbandonBound{1000};
// What one read may skip of other transactions' frames, as a serial port's discarding drops at
// most this much (com_port.h): past it the link reads no more until the next request, so a
// gateway that never stops sending costs a bounded amount of work per read.
constexpr std::size_t kMostSkippedBytes = 64 * 1024;
// A busy gateway's words before it closes ("Port already in use", ser2net's) are one short
// line; a reply never looks like text, its function code being a control character.
constexpr std::size_t kMostBusyWordsBytes = 128;

// Printable ASCII and the line's ends: what a gateway's words to a client it turns away are.
bool IsText(std::uint8_t byte) {
    return (byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\n' || byte == '\t';
}

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) + 1 - first);
}

bool IsOneOf(const std::error_code& error, std::initializer_list<std::error_code> codes) {
    for (const std::error_code& code : codes) {
        if (error == code) return true;
    }
    return false;
}

// The peer has closed the connection, or reset it: the line is gone.
bool IsLost(const std::error_code& error) {
    return IsOneOf(
        error, {asio::error::eof, asio::error::connection_reset, asio::error::connection_aborted,
                asio::error::broken_pipe, asio::error::shut_down});
}

// The lookup of a host name, on a thread of its own: the system's resolver cannot be ended
// from outside, and a stop must not wait for it. The thread ends with the lookup, whenever
// that is, and leaves its result here for a link that may have gone meanwhile.
struct Lookup {
    std::mutex mutex;
    bool done = false;
    std::error_code error;
    std::vector<tcp::endpoint> endpoints;
};

void StartLookup(const std::shared_ptr<Lookup>& lookup, const std::shared_ptr<asio::io_context>& io,
                 const std::string& host, std::uint16_t port) {
    std::thread([lookup, io, host, port] {
        asio::io_context own;
        tcp::resolver resolver(own);
        std::error_code error;
        // Without "address configured": a machine with only its loopback finds localhost too.
        const tcp::resolver::results_type results =
            resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, error);
        {
            const std::lock_guard<std::mutex> hold(lookup->mutex);
            lookup->error = error;
            for (const auto& result : results) lookup->endpoints.push_back(result.endpoint());
            lookup->done = true;
        }
        // Wakes the link's wait, if it still waits.
        asio::post(*io, [] {});
    }).detach();
}

}  // namespace

EComPortError LinkConnectError(const std::string& link, const std::error_code& error) {
    const std::string reason = error.message();
    if (error == asio::error::connection_refused) {
        return {ComPortErrorKind::PortBusy, kPortBusyMessage, LinkRefusedText(link)};
    }
    if (IsOneOf(error,
                {asio::error::host_not_found, asio::error::host_not_found_try_again,
                 asio::error::no_data, asio::error::no_recovery, asio::error::service_not_found})) {
        return {ComPortErrorKind::NoSuchPort, kNoSuchPortMessage,
                LinkHostNotFoundText(link, reason)};
    }
    // A local firewall's refusal (EPERM, EACCES) is one more way of not getting there.
    if (IsOneOf(error,
                {asio::error::network_unreachable, asio::error::host_unreachable,
                 asio::error::network_down, asio::error::address_family_not_supported,
                 asio::error::timed_out, asio::error::access_denied, asio::error::no_permission}) ||
        error == std::errc::address_not_available) {
        return {ComPortErrorKind::NoSuchPort, kNoSuchPortMessage,
                LinkUnreachableText(link, reason)};
    }
    return {ComPortErrorKind::CannotOpen, CannotOpenText(link, reason)};
}

struct NetworkLink::State {
    std::string link;
    LinkAddress address;
    // Shared with a lookup that may outlive the link (StartLookup).
    std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>();
    // The waits return on a handler or at their deadline, never for want of work.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(*io);
    tcp::socket socket{*io};
    std::unique_ptr<network_link_system::StopWait> stopWait;

    // The read in flight fills `chunk`; `input` holds the RTU bytes as a serial line would
    // have brought them, for the port's reader.
    std::uint8_t chunk[kReadChunkBytes]{};
    bool reading = false;
    std::deque<std::uint8_t> input;
    bool lost = false;        // the gateway closed the connection
    std::error_code failure;  // anything else that ended the reading or sending
    // The request under way; its frame lives until the system has taken it.
    std::vector<std::uint8_t> sending;
    int requests = 0;
    // Modbus TCP: the received stream taken apart, and the last request's transaction.
    ModbusTcpStream stream;
    std::uint16_t lastTransaction = 0;
    // The first exchange lasts from the connecting until the gateway sends anything that is
    // no text, a second request goes out or the input is discarded. Text meanwhile is held
    // back: a gateway that ends the connection in it turned us away (busy), with these words.
    bool firstExchange = true;
    std::vector<std::uint8_t> held;
    bool turnedAway = false;

    State(std::string given, std::chrono::milliseconds connectBound) : link(std::move(given)) {
        const LinkParse parse = ParseLinkAddress(link);
        if (!parse.address) {
            throw EComPortError(ComPortErrorKind::NoSuchPort, kNoSuchPortMessage,
                                MalformedLinkText(link, LinkProblemText(parse.problem)));
        }
        address = *parse.address;
        const asio::ip::address ip = IpAddress();
        stopWait = network_link_system::WaitForStop(*io);
        const Clock::time_point deadline = Clock::now() + connectBound;
        const std::vector<tcp::endpoint> endpoints = Endpoints(ip, deadline, connectBound);
        Connect(endpoints, deadline, connectBound);
        // A request goes out at once as one segment, not held back to be joined with more.
        std::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        Read();
    }

    ~State() {
        std::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    [[noreturn]] void ThrowInterrupted() const {
        throw EComPortError(ComPortErrorKind::Interrupted,
                            InterruptedText(network_link_system::StopSignalName(StopSignal())));
    }

    // Runs the link's handlers until `done()` holds or `deadline` has come; whether it holds.
    template <class Done>
    bool RunUntil(Done done, Clock::time_point deadline) {
        while (true) {
            if (StopSignal() != 0) ThrowInterrupted();
            if (done()) return true;
            if (Clock::now() >= deadline) return false;
            io->run_one_until(deadline);
        }
    }

    [[noreturn]] void ThrowTimedOut(std::chrono::milliseconds connectBound) const {
        throw EComPortError(ComPortErrorKind::NoSuchPort, kNoSuchPortMessage,
                            LinkConnectTimeoutText(link, connectBound.count()));
    }

    // The host when it is an address (its zone an interface of this machine), else none.
    asio::ip::address IpAddress() const {
        if (address.hostKind == HostKind::Name) return {};
        std::string_view host = address.host;
        std::optional<unsigned> scope;
        if (const std::size_t percent = host.find('%'); percent != std::string_view::npos) {
            const std::string zone(host.substr(percent + 1));
            // Asio would take an unknown zone for none, and the connection would fail with
            // only "Invalid argument".
            scope = network_link_system::InterfaceIndex(zone);
            if (!scope) {
                throw EComPortError(ComPortErrorKind::NoSuchPort, kNoSuchPortMessage,
                                    LinkUnknownZoneText(link, zone));
            }
            host = host.substr(0, percent);
        }
        std::error_code error;
        asio::ip::address ip = asio::ip::make_address(std::string(host), error);
        // The text's form was checked, so only a system that knows no IPv6 gets here.
        if (error) {
            throw LinkConnectError(link, std::make_error_code(std::errc::address_not_available));
        }
        if (scope && ip.is_v6()) {
            asio::ip::address_v6 v6 = ip.to_v6();
            v6.scope_id(*scope);
            ip = v6;
        }
        return ip;
    }

    // The addresses that the host stands for: itself when it is one, else what the lookup
    // finds before `deadline`.
    std::vector<tcp::endpoint> Endpoints(const asio::ip::address& ip, Clock::time_point deadline,
                                         std::chrono::milliseconds connectBound) {
        if (address.hostKind != HostKind::Name) return {tcp::endpoint(ip, address.port)};
        const auto lookup = std::make_shared<Lookup>();
        StartLookup(lookup, io, address.host, address.port);
        const auto done = [&lookup] {
            const std::lock_guard<std::mutex> hold(lookup->mutex);
            return lookup->done;
        };
        if (!RunUntil(done, deadline)) ThrowTimedOut(connectBound);
        const std::lock_guard<std::mutex> hold(lookup->mutex);
        if (lookup->error) throw LinkConnectError(link, lookup->error);
        if (lookup->endpoints.empty()) throw LinkConnectError(link, asio::error::host_not_found);
        return lookup->endpoints;
    }

    // Each address in turn, for as long as the deadline lets.
    void Connect(const std::vector<tcp::endpoint>& endpoints, Clock::time_point deadline,
                 std::chrono::milliseconds connectBound) {
        std::optional<std::error_code> result;
        asio::async_connect(
            socket, endpoints,
            [&result](const std::error_code& error, const tcp::endpoint&) { result = error; });
        const auto done = [&result] { return result.has_value(); };
        bool connected = false;
        try {
            connected = RunUntil(done, deadline);
        } catch (...) {
            Abandon(done);
            throw;
        }
        if (!connected) {
            Abandon(done);
            ThrowTimedOut(connectBound);
        }
        if (*result) throw LinkConnectError(link, *result);
    }

    // Ends the connection under way and lets its handler see that, within a bound.
    template <class Done>
    void Abandon(Done done) {
        std::error_code ignored;
        socket.close(ignored);
        const Clock::time_point bound = Clock::now() + kAbandonBound;
        while (!done() && Clock::now() < bound) io->run_one_until(bound);
    }

    void Read() {
        if (reading || lost || failure || input.size() >= kMostWaitingBytes ||
            stream.SkippedBytes() >= kMostSkippedBytes) {
            return;
        }
        reading = true;
        socket.async_read_some(asio::buffer(chunk),
                               [this](const std::error_code& error, std::size_t got) {
                                   reading = false;
                                   if (error) {
                                       Ended(error);
                                       return;
                                   }
                                   Took(std::span<const std::uint8_t>(chunk, got));
                                   Read();
                               });
    }

    void Ended(const std::error_code& error) {
        if (error == asio::error::operation_aborted) return;
        if (!IsLost(error)) {
            failure = error;
            return;
        }
        Lost();
    }

    void Lost() {
        lost = true;
        // Ended before it answered anything: the gateway turned us away.
        if (firstExchange) {
            turnedAway = true;
            return;
        }
        // What came of a reply before the gateway closed the connection tells a technician
        // most, as on a serial line: the part of the frame that came, as RTU bytes.
        if (address.kind == LinkKind::ModbusTcp) {
            const std::vector<std::uint8_t> part = stream.PartialAnswer();
            input.insert(input.end(), part.begin(), part.end());
        }
    }

    void Took(std::span<const std::uint8_t> bytes) {
        if (!firstExchange) {
            Deliver(bytes);
            return;
        }
        held.insert(held.end(), bytes.begin(), bytes.end());
        if (held.size() <= kMostBusyWordsBytes && std::all_of(bytes.begin(), bytes.end(), IsText)) {
            return;
        }
        EndFirstExchange();
    }

    // The gateway has answered, or the read has gone on: what was held back is the line's.
    void EndFirstExchange() {
        if (!firstExchange) return;
        firstExchange = false;
        const std::vector<std::uint8_t> words = std::move(held);
        held.clear();
        Deliver(words);
    }

    void Deliver(std::span<const std::uint8_t> bytes) {
        if (address.kind == LinkKind::Transparent) {
            input.insert(input.end(), bytes.begin(), bytes.end());
            return;
        }
        for (const std::vector<std::uint8_t>& rtu : stream.Take(bytes)) {
            input.insert(input.end(), rtu.begin(), rtu.end());
        }
    }

    const char* NotModbus() const {
        switch (stream.Fault()) {
            case ModbusTcpHeader::NotModbus:
                return kNotModbusProtocolText;
            case ModbusTcpHeader::NoPdu:
                return kNoPduText;
            case ModbusTcpHeader::PduTooLong:
                return kPduTooLongText;
            case ModbusTcpHeader::Incomplete:
            case ModbusTcpHeader::Complete:
                break;
        }
        return nullptr;
    }

    // Nothing more will come: the connection ended, or the stream has no frames any more.
    bool Over() const { return lost || failure || NotModbus() != nullptr; }

    // Once nothing waits: why nothing more will come, if nothing will.
    void ThrowIfEnded() const {
        if (turnedAway) {
            const std::string_view words(reinterpret_cast<const char*>(held.data()), held.size());
            throw EComPortError(ComPortErrorKind::PortBusy, kPortBusyMessage,
                                LinkBusyText(link, Trimmed(words)));
        }
        if (lost) {
            throw EComPortError(ComPortErrorKind::HungUp, LineLostText(link), LinkClosedText(link));
        }
        if (failure) {
            throw EComPortError(ComPortErrorKind::LineFailed,
                                LineFailureText(link, failure.message()));
        }
        if (const char* why = NotModbus()) {
            throw EComPortError(ComPortErrorKind::LineFailed, LinkNotModbusTcpText(link, why));
        }
    }

    void Send(std::span<const std::uint8_t> rtu) {
        if (StopSignal() != 0) ThrowInterrupted();
        // The first request's answer was given up for this one.
        if (requests++ > 0) EndFirstExchange();
        ThrowIfEnded();
        if (address.kind == LinkKind::Transparent) {
            sending.assign(rtu.begin(), rtu.end());
        } else {
            // Each request a transaction of its own, so that a late answer is told apart.
            const std::uint16_t next = static_cast<std::uint16_t>(lastTransaction + 1);
            std::optional<std::vector<std::uint8_t>> frame = ModbusTcpFromRtu(rtu, next);
            if (!frame) {
                throw EComPortError(ComPortErrorKind::LineFailed,
                                    LineFailureText(link, kLinkRequestNotRtuText));
            }
            sending = std::move(*frame);
            lastTransaction = next;
            stream.Await(next);
            // A read that stopped at the skipping bound goes on for this request.
            Read();
        }
        std::optional<std::error_code> result;
        asio::async_write(socket, asio::buffer(sending),
                          [&result](const std::error_code& error, std::size_t) { result = error; });
        const auto done = [&result] { return result.has_value(); };
        bool sent = false;
        try {
            sent = RunUntil(done, Clock::now() + kSendBound);
        } catch (...) {
            Abandon(done);
            throw;
        }
        if (!sent) {
            Abandon(done);
            failure = asio::error::timed_out;
            throw EComPortError(ComPortErrorKind::LineFailed,
                                LineFailureText(link, kLinkSendStalledText));
        }
        if (!*result) return;
        if (IsLost(*result)) {
            Lost();
        } else {
            failure = *result;
        }
        ThrowIfEnded();
    }

    // Runs the handlers that are ready now, without waiting, until `done()` holds or none is
    // ready; a stop ends it. Bounded: each read takes one chunk, and the reading stops at the
    // input's and the skipping's bounds.
    template <class Done>
    void RunReady(Done done) {
        while (true) {
            if (StopSignal() != 0) ThrowInterrupted();
            if (done() || io->poll_one() == 0) return;
        }
    }

    bool ByteReady() {
        RunReady([this] { return !input.empty(); });
        if (!input.empty()) return true;
        ThrowIfEnded();
        return false;
    }

    bool WaitForByte(std::chrono::milliseconds timeout) {
        if (!input.empty()) return true;
        RunUntil([this] { return !input.empty() || Over(); }, Clock::now() + timeout);
        if (!input.empty()) return true;
        ThrowIfEnded();
        return false;
    }

    std::uint8_t TakeByte() {
        if (input.empty()) {
            throw EComPortError(ComPortErrorKind::LineFailed,
                                LineFailureText(link, kLinkNoByteText));
        }
        const std::uint8_t byte = input.front();
        input.pop_front();
        Read();
        return byte;
    }

    // Never throws: it runs on the way to closing too. A stop ends it, for the wait after it
    // to report.
    void DiscardInput() {
        EndFirstExchange();
        std::size_t dropped = 0;
        try {
            RunReady([&] {
                dropped += input.size();
                input.clear();
                // The reading stops while the input is full.
                Read();
                return dropped >= kMostSkippedBytes;
            });
        } catch (const EComPortError&) {
        }
        input.clear();
        Read();
    }
};

NetworkLink::NetworkLink(std::string link, std::chrono::milliseconds connectBound)
    : link_(std::move(link)), connectBound_(connectBound) {}

NetworkLink::~NetworkLink() = default;

bool NetworkLink::Open() const {
    return state_ != nullptr;
}

void NetworkLink::SetOpen(bool open) {
    if (open && !state_) state_ = std::make_unique<State>(link_, connectBound_);
    if (!open) state_.reset();
}

void NetworkLink::PutBlock(const std::uint8_t* data, std::size_t length) {
    if (state_) state_->Send(std::span<const std::uint8_t>(data, length));
}

bool NetworkLink::CharReady() {
    return state_ && state_->ByteReady();
}

std::uint8_t NetworkLink::GetChar() {
    if (!state_) {
        throw EComPortError(ComPortErrorKind::LineFailed, LineFailureText(link_, kLinkNoByteText));
    }
    return state_->TakeByte();
}

bool NetworkLink::WaitForChar(std::chrono::milliseconds timeout) {
    return state_ && state_->WaitForByte(timeout);
}

void NetworkLink::DiscardInput() {
    if (state_) state_->DiscardInput();
}

}  // namespace vr52
