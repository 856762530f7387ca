#pragma once

// What the network link (network_link.h) needs of each system: its side in
// network_link_NAME.cpp.

#include <asio/io_context.hpp>
#include <memory>
#include <optional>
#include <string>

namespace vr52::network_link_system {

// A wait on the stop signals (stop_signals.h) among the link's operations: it completes once
// a stop has arrived, so that a wait of the link's ends then. Over when destroyed.
class StopWait {
  public:
    virtual ~StopWait() = default;
};

// Starts the wait on `io`; one that never completes before InstallStopSignals().
std::unique_ptr<StopWait> WaitForStop(asio::io_context& io);

// The index of the network interface that an IPv6 zone names, by its name or its number;
// nullopt when it names none of this machine's.
std::optional<unsigned> InterfaceIndex(const std::string& zone);

// "SIGINT", "SIGTERM", ...: the stop that arrived, as our messages name it.
std::string StopSignalName(int signal);

}  // namespace vr52::network_link_system
