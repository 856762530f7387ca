#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <unistd.h>

#include <asio/posix/stream_descriptor.hpp>

#include "port/network_link_system.h"
#include "port/stop_signals.h"

namespace vr52::network_link_system {
namespace {

// The stop signals' pipe as Asio waits on it: a copy of the descriptor, which Asio closes
// with the wait, while the pipe stays for every other waiter.
class PipeWait final : public StopWait {
  public:
    PipeWait(asio::io_context& io, int fd) : descriptor_(io, fd) {
        descriptor_.async_wait(asio::posix::stream_descriptor::wait_read,
                               [](const std::error_code&) {});
    }

  private:
    asio::posix::stream_descriptor descriptor_;
};

class NoWait final : public StopWait {};

}  // namespace

std::unique_ptr<StopWait> WaitForStop(asio::io_context& io) {
    const int fd = StopSignalFd();
    const int copy = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (copy < 0) return std::make_unique<NoWait>();
    return std::make_unique<PipeWait>(io, copy);
}

std::optional<unsigned> InterfaceIndex(const std::string& zone) {
    if (const unsigned index = ::if_nametoindex(zone.c_str()); index != 0) return index;
    // A number names the interface of that index, when there is one.
    if (zone.empty() || zone.find_first_not_of("0123456789") != std::string::npos ||
        zone.size() > 9) {
        return std::nullopt;
    }
    const auto index = static_cast<unsigned>(std::stoul(zone));
    char name[IF_NAMESIZE];
    if (index == 0 || ::if_indextoname(index, name) == nullptr) return std::nullopt;
    return index;
}

std::string StopSignalName(int signal) {
    switch (signal) {
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "signal " + std::to_string(signal);
    }
}

}  // namespace vr52::network_link_system
