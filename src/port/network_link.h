#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "port/com_port.h"

namespace vr52 {

// A serial line reached over TCP (link_address.h): what the ports (serial_port.h,
// win_com_port.h) route every operation to when the device named at an opening is a network
// link. tcp:// carries the RTU bytes unchanged; modbus-tcp:// sends each request as a Modbus
// TCP frame with a transaction id of its own and gives back each reply to it as the RTU frame
// that the read expects (the unit id as address, the CRC that fits), so that the read accepts
// and decodes it as one from a serial line. A reply to another transaction (a late answer to
// an earlier request) is skipped.
//
// Every wait, the connection's included, ends at once with EComPortError(Interrupted) once a
// stop signal (stop_signals.h) has arrived.
class NetworkLink {
  public:
    // A gateway on the same network answers a connection in milliseconds, one behind a mobile
    // router in a second or two; by 5 s the system has sent its second retry unanswered, and a
    // technician who mistyped the address learns it before giving up on the window.
    static constexpr std::chrono::milliseconds kConnectBound{5000};
    // A request is a few bytes; a connection that cannot take them in this time has stalled.
    static constexpr std::chrono::milliseconds kSendBound{2000};

    // Connects to `link` (a text that NamesNetworkLink takes) within `connectBound`. Throws
    // EComPortError: NoSuchPort for a malformed link, a host that cannot be found or reached or
    // a connection that got no answer in time; PortBusy for a refused one (a gateway that
    // serves another client refuses); Interrupted for a stop.
    explicit NetworkLink(const std::string& link,
                         std::chrono::milliseconds connectBound = kConnectBound);
    ~NetworkLink();  // closes the connection
    NetworkLink(const NetworkLink&) = delete;
    NetworkLink& operator=(const NetworkLink&) = delete;

    // Sends an RTU frame as the link carries it; returns once the system has taken it.
    void Send(const std::uint8_t* data, std::size_t length);
    // At least one received byte waits; returns at once. Throws as WaitForByte.
    bool ByteReady();
    // The oldest waiting byte; only after ByteReady() or WaitForByte() returned true.
    std::uint8_t TakeByte();
    // Waits until a byte waits or `timeout` has passed; true when one waits. Throws
    // EComPortError: HungUp once the gateway has closed the connection and every byte before
    // that was taken, LineFailed for any other failure, Interrupted for a stop.
    bool WaitForByte(std::chrono::milliseconds timeout);
    // Drops the received bytes that wait now.
    void DiscardInput();

    // The link as it was given.
    const std::string& Link() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The error for a connection to `link` that the system refused with `error`, mapped once: a
// refused connection as a port in use, a host that cannot be found or reached as a port that
// does not exist, with the window's fixed texts; the command line gets the link and the
// system's reason.
EComPortError LinkConnectError(const std::string& link, const std::error_code& error);

}  // namespace vr52
