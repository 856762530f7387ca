#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "port/com_port.h"

namespace vr52 {

// A serial line reached over TCP (link_address.h), as a port of its own: what a port number
// opens when the device named at its opening is a network link (routed_port.h). tcp:// carries
// the RTU bytes unchanged; modbus-tcp:// sends each request as a Modbus TCP frame with a
// transaction id of its own and gives back each reply to it as the RTU frame that the read
// expects (the unit id as address, the CRC that fits), so that the read accepts and decodes it
// as one from a serial line. A reply to another transaction (a late answer to an earlier
// request) is skipped. The gateway sets its serial line: the line settings change nothing here.
//
// Every wait, the connection's included, ends at once with EComPortError(Interrupted) once a
// stop signal (stop_signals.h) has arrived.
class NetworkLink final : public ComPort {
  public:
    // A gateway on the same network answers a connection in milliseconds, one behind a mobile
    // router in a second or two; by 5 s the system has sent its second retry unanswered, and a
    // technician who mistyped the address learns it before giving up on the window.
    static constexpr std::chrono::milliseconds kConnectBound{5000};
    // A request is a few bytes; a connection that cannot take them in this time has stalled.
    static constexpr std::chrono::milliseconds kSendBound{2000};

    // A closed port on `link`, whatever port number it is given.
    explicit NetworkLink(std::string link, std::chrono::milliseconds connectBound = kConnectBound);
    ~NetworkLink() override;  // closes the connection
    NetworkLink(const NetworkLink&) = delete;
    NetworkLink& operator=(const NetworkLink&) = delete;

    bool Open() const override;
    // true: connects to the link (a text that NamesNetworkLink takes) within the bound. Throws
    // EComPortError: NoSuchPort for a malformed link, a host that cannot be found or reached
    // or a connection that got no answer in time; PortBusy for a refused one (a gateway that
    // serves another client refuses); Interrupted for a stop. false: closes the connection,
    // and with it what waits.
    void SetOpen(bool open) override;
    void SetComNumber(int) override {}
    void SetBaud(int) override {}
    void SetParity(Parity) override {}
    void SetDataBits(int) override {}

    // Sends an RTU frame as the link carries it; returns once the system has taken it.
    void PutBlock(const std::uint8_t* data, std::size_t length) override;
    // Throws as WaitForChar.
    bool CharReady() override;
    std::uint8_t GetChar() override;
    // Throws EComPortError: HungUp once the gateway has closed the connection and every byte
    // before that was taken, LineFailed for any other failure, Interrupted for a stop.
    bool WaitForChar(std::chrono::milliseconds timeout) override;
    // Never throws: it runs on the way to closing too.
    void DiscardInput() override;

    // The link as it was given.
    const std::string& Link() const { return link_; }

  private:
    struct State;

    std::string link_;
    std::chrono::milliseconds connectBound_;
    std::unique_ptr<State> state_;  // while open
};

// The error for a connection to `link` that the system refused with `error`, mapped once: a
// refused connection as a port in use, a host that cannot be found or reached as a port that
// does not exist, with the window's fixed texts; the command line gets the link and the
// system's reason.
EComPortError LinkConnectError(const std::string& link, const std::error_code& error);

}  // namespace vr52
