// Asio brings winsock2.h, which must come before windows.h.
#include <asio/windows/object_handle.hpp>

#include <windows.h>
// After winsock2.h: the interfaces' names and indexes.
#include <iphlpapi.h>

#include <csignal>

#include "port/network_link_system.h"
#include "port/stop_signals.h"

namespace vr52::network_link_system {
namespace {

// The stop event as Asio waits on it: a duplicate of the handle, which Asio closes with the
// wait, while the event stays for every other waiter.
class EventWait final : public StopWait {
  public:
    EventWait(asio::io_context& io, HANDLE event) : handle_(io, event) {
        handle_.async_wait([](const std::error_code&) {});
    }

  private:
    asio::windows::object_handle handle_;
};

class NoWait final : public StopWait {};

}  // namespace

std::unique_ptr<StopWait> WaitForStop(asio::io_context& io) {
    const HANDLE event = static_cast<HANDLE>(StopSignalEvent());
    HANDLE copy = nullptr;
    if (event == nullptr || !DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy,
                                             0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return std::make_unique<NoWait>();
    }
    return std::make_unique<EventWait>(io, copy);
}

std::optional<unsigned> InterfaceIndex(const std::string& zone) {
    if (const NET_IFINDEX index = if_nametoindex(zone.c_str()); index != 0) return index;
    // Windows writes zones as numbers ("fe80::1%12"): the interface of that index, if any.
    if (zone.empty() || zone.find_first_not_of("0123456789") != std::string::npos ||
        zone.size() > 9) {
        return std::nullopt;
    }
    const auto index = static_cast<NET_IFINDEX>(std::stoul(zone));
    char name[IF_MAX_STRING_SIZE + 1];
    if (index == 0 || if_indextoname(index, name) == nullptr) return std::nullopt;
    return index;
}

// Ctrl+C and Ctrl+Break count as SIGINT, the console's closing, logoff and shutdown as
// SIGTERM (stop_signals_win.cpp).
std::string StopSignalName(int signal) {
    return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

}  // namespace vr52::network_link_system
