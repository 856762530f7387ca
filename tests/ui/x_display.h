#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace vr52::test {

// A private X server (Xvfb) on a display number it picks itself, with one 1024 x 768 screen.
class XServer {
  public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N"
    const std::string& Display() const { return display_; }
    pid_t Pid() const { return server_->Pid(); }

  private:
    std::optional<test::ChildProcess> server_;
    std::string display_;
};

struct WindowGeometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// A client of our own on that server: finds windows, reads what the window manager would read,
// asks a window to close and takes text from the clipboard. Waits are driven by X events and
// bounded, so a missing window fails a test instead of hanging it; so is every question to the
// server, which may stall on a busy machine or be stopped.
class XClient {
  public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // A viewable top-level window with this name (_NET_WM_NAME, else WM_NAME); 0 when none
    // came within the bound.
    xcb_window_t WaitForWindow(const std::string& name, std::chrono::milliseconds bound);
    // True once the window is unmapped or destroyed; false when the bound passed first.
    bool WaitUntilGone(xcb_window_t window, std::chrono::milliseconds bound);

    std::string Name(xcb_window_t window) { return Name(window, Clock::now() + kHangLimit); }
    // WM_CLASS: the instance and the class name.
    std::vector<std::string> WindowClass(xcb_window_t window);
    // Outer position on the screen and size.
    WindowGeometry Geometry(xcb_window_t window);
    // What a window manager's close button does: WM_DELETE_WINDOW.
    void Close(xcb_window_t window);

    // Takes the clipboard, runs `copy` (which should make another client copy some text),
    // waits until that client has taken the clipboard and returns its text. Throws when no
    // copy came within the bound.
    std::string CopiedText(const std::function<void()>& copy, std::chrono::milliseconds bound);

  private:
    using Clock = std::chrono::steady_clock;
    template <typename T>
    using Reply = std::unique_ptr<T, decltype(&std::free)>;

    // The reply to request `sequence`; nullptr for an error, a broken connection, or a server
    // that has not answered by `deadline`. Free it with free().
    void* AwaitReply(unsigned int sequence, Clock::time_point deadline);
    template <typename T, typename Cookie>
    Reply<T> Await(Cookie cookie, Clock::time_point deadline) {
        return Reply<T>(static_cast<T*>(AwaitReply(cookie.sequence, deadline)), &std::free);
    }
    std::string Name(xcb_window_t window, Clock::time_point deadline);
    xcb_atom_t Atom(const char* name, Clock::time_point deadline);
    std::string TextProperty(xcb_window_t window, xcb_atom_t property, Clock::time_point deadline);
    // The next event, or nullptr when the deadline has passed. Free it with free().
    xcb_generic_event_t* NextEvent(std::chrono::steady_clock::time_point deadline);
    xcb_window_t FindWindow(const std::string& name, Clock::time_point deadline);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t own_ = 0;
};

// Runs a command to its end (xdotool, import) with DISPLAY set; returns its exit status, or -1
// when it hung (killed after a bound that only a hang reaches).
int RunOnDisplay(const std::string& display, const std::vector<std::string>& command);

}  // namespace vr52::test
