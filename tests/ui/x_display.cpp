/*
 * Starts a private Xvfb and questions it as a plain XCB client, with a deadline on each wait.
 * Requests go out through XCB's buffer; their replies come back through AwaitReply and unasked
 * events through NextEvent, and both poll the one connection_ instead of blocking on it. The
 * window waits combine the two: a question settles the state now, then events tell of changes. A
 * wait frees the events it does not want, so one client's waits must run one after another.
 */
#include "x_display.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vr52::test {
namespace {

using Clock = std::chrono::steady_clock;

// Guards against a hung helper only: Xvfb starting, xdotool waiting for a window.
constexpr std::chrono::seconds kHelperBound{60};

// How long a question to the server may take when the caller gave no bound: only a server that
// has stopped answering takes this long.
Clock::time_point Soon() {
    return Clock::now() + kHangLimit;
}

}  // namespace

XServer::XServer() {
    // Xvfb writes the display number it chose to the given descriptor once it accepts clients;
    // its log stays on the test's standard error.
    server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0",
                                             "1024x768x24", "-nolisten", "tcp", "-noreset"},
                    test::ChildOptions().InheritInput().InheritError());
    // Standard output is the one stream not inherited, so the number arrives here. The line is
    // also the ready signal: once it is read, clients can connect.
    const std::optional<std::string> number = server_->ReadLine(kHelperBound);
    // A constructor that throws never reaches ~XServer, so the child is ended here first.
    if (!number || number->empty()) {
        server_->Kill();
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + *number;
}

XServer::~XServer() {
    server_->Terminate(kHelperBound);
}

XClient::XClient(const std::string& display) {
    // xcb_connect returns an object even when it fails; only the error check tells.
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_) != 0)
        throw std::runtime_error("cannot connect to " + display);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Top-level windows appear as children of the root: hear their mapping.
    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &rootEvents);
    // An unmapped window of our own to own the clipboard and receive converted text.
    own_ = xcb_generate_id(connection_);
    // An input-only window must have depth 0 and no border, and XCB_COPY_FROM_PARENT is 0 as a
    // depth. X refuses a size of zero, hence 1 x 1.
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, own_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Until this flush the requests may sit in XCB's buffer, and a window mapped meanwhile would
    // go unheard.
    xcb_flush(connection_);
}

XClient::~XClient() {
    // The server destroys own_ when its client's connection closes.
    xcb_disconnect(connection_);
}

void* XClient::AwaitReply(unsigned int sequence, Clock::time_point deadline) {
    // Not xcb_*_reply(): it waits for ever on a server that has stopped answering.
    xcb_flush(connection_);
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        // Non-zero means the question is settled, by a reply, an error or a broken connection;
        // zero means still pending.
        if (xcb_poll_for_reply(connection_, sequence, &reply, &error) != 0) {
            std::free(error);
            return reply;  // nullptr for an error, also for a broken connection
        }
        // Rounded up: with 0.4 ms left, poll gets 1 ms instead of the wait ending early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            // Has XCB drop the reply if it comes later, as nobody will collect it.
            xcb_discard_reply(connection_, sequence);
            return nullptr;
        }
        pollfd wanted{xcb_get_file_descriptor(connection_), POLLIN, 0};
        // The result is not needed: after a timeout, a signal or bytes that belong to something
        // else, the loop asks again. Events read on the way stay in XCB's queue for NextEvent.
        poll(&wanted, 1, static_cast<int>(left.count()));
    }
}

xcb_atom_t XClient::Atom(const char* name, Clock::time_point deadline) {
    // The 0 has the server create an unknown atom, so XCB_ATOM_NONE here means the question
    // failed.
    auto reply = Await<xcb_intern_atom_reply_t>(
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), deadline);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string XClient::TextProperty(xcb_window_t window, xcb_atom_t property,
                                  Clock::time_point deadline) {
    // The length counts 4-byte units: 1 << 16 allows 262144 bytes, and a longer value is cut
    // there.
    auto reply = Await<xcb_get_property_reply_t>(
        xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
        deadline);
    // An absent property has format 0 and so gives an empty text, like one made of 16- or 32-bit
    // items.
    if (!reply || reply->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

std::string XClient::Name(xcb_window_t window, Clock::time_point deadline) {
    const std::string name = TextProperty(window, Atom("_NET_WM_NAME", deadline), deadline);
    return name.empty() ? TextProperty(window, XCB_ATOM_WM_NAME, deadline) : name;
}

std::vector<std::string> XClient::WindowClass(xcb_window_t window) {
    const std::string value = TextProperty(window, XCB_ATOM_WM_CLASS, Soon());
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Each part ends with a zero byte: "app\0App\0" gives "app" from 0 to 3, then "App" from 4 to
    // 7. Text after the last zero is dropped.
    for (std::size_t end; (end = value.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(value.substr(start, end - start));
    return parts;
}

WindowGeometry XClient::Geometry(xcb_window_t window) {
    const auto deadline = Soon();
    auto geometry =
        Await<xcb_get_geometry_reply_t>(xcb_get_geometry(connection_, window), deadline);
    // A window's own x and y are relative to its parent, so its corner (0, 0) is translated to the
    // root instead.
    auto corner = Await<xcb_translate_coordinates_reply_t>(
        xcb_translate_coordinates(connection_, window, root_, 0, 0), deadline);
    if (!geometry || !corner) return {};
    return {corner->dst_x, corner->dst_y, geometry->width, geometry->height};
}

void XClient::Close(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom("WM_PROTOCOLS", Soon());
    message.data.data32[0] = Atom("WM_DELETE_WINDOW", Soon());
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the message goes to the client that created the window. That client
    // decides what to do, so a return from here does not mean the window is gone.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

xcb_generic_event_t* XClient::NextEvent(Clock::time_point deadline) {
    for (;;) {
        // Queued events are handed out first, even past the deadline. This call does not flush, so
        // callers must have sent their requests.
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) return event;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A broken connection also ends the wait.
        if (left.count() <= 0 || xcb_connection_has_error(connection_) != 0) return nullptr;
        pollfd wanted{xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&wanted, 1, static_cast<int>(left.count()));
    }
}

xcb_window_t XClient::FindWindow(const std::string& name, Clock::time_point deadline) {
    auto tree = Await<xcb_query_tree_reply_t>(xcb_query_tree(connection_, root_), deadline);
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // A window may vanish after the tree was read; its question then fails and it is skipped.
        // Past the deadline the remaining questions give up without waiting.
        auto attributes = Await<xcb_get_window_attributes_reply_t>(
            xcb_get_window_attributes(connection_, children[i]), deadline);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            Name(children[i], deadline) == name)
            return children[i];
    }
    return 0;
}

xcb_window_t XClient::WaitForWindow(const std::string& name, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    for (;;) {
        // Looks before it waits, so a window mapped earlier is found without any event.
        if (const xcb_window_t found = FindWindow(name, deadline)) return found;
        // Something changed among the top-level windows, or a short while passed in which a
        // name may have been set after the mapping: look again.
        xcb_generic_event_t* event =
            NextEvent(std::min(deadline, Clock::now() + std::chrono::milliseconds(200)));
        std::free(event);
        if (Clock::now() >= deadline) return 0;
    }
}

bool XClient::WaitUntilGone(xcb_window_t window, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &events);
    // Answered after the request above: a window still there now gets its end told to us. One
    // already destroyed gives an error, which ends as an event nobody waits for.
    auto attributes = Await<xcb_get_window_attributes_reply_t>(
        xcb_get_window_attributes(connection_, window), deadline);
    // No reply has three causes. Only an error on a working connection before the deadline means
    // the window is gone; a break or a timeout proves nothing.
    if (!attributes) return xcb_connection_has_error(connection_) == 0 && Clock::now() < deadline;
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) return true;
    while (xcb_generic_event_t* event = NextEvent(deadline)) {
        // The top bit marks events sent by another client: an unmap notice, 18, then arrives as
        // 146, and the mask gives 18 again.
        const uint8_t type = event->response_type & 0x7F;
        bool gone = false;
        // The root's selection reports other top-level windows too, so the window must match.
        if (type == XCB_UNMAP_NOTIFY)
            gone = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window;
        if (type == XCB_DESTROY_NOTIFY)
            gone = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window;
        std::free(event);
        if (gone) return true;
    }
    return false;
}

std::string XClient::CopiedText(const std::function<void()>& copy,
                                std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    const xcb_atom_t clipboard = Atom("CLIPBOARD", deadline);
    const xcb_atom_t utf8 = Atom("UTF8_STRING", deadline);
    const xcb_atom_t landing = Atom("VR52_TEST_COPY", deadline);

    // Only the previous owner is told of a loss, so we must own the clipboard before the copy. The
    // flush keeps our claim from going out after the other client's and taking the clipboard back.
    xcb_set_selection_owner(connection_, own_, clipboard, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    copy();
    // The copying client takes the clipboard from us: that is the moment its text is there.
    bool taken = false;
    while (!taken) {
        xcb_generic_event_t* event = NextEvent(deadline);
        if (event == nullptr) throw std::runtime_error("nothing was copied");
        // Losing another selection does not count.
        if ((event->response_type & 0x7F) == XCB_SELECTION_CLEAR)
            taken = reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection == clipboard;
        std::free(event);
    }
    // Asks the new owner to write its text as UTF-8 into the landing property of own_; a selection
    // notice follows once it has.
    xcb_convert_selection(connection_, own_, clipboard, utf8, landing, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    for (;;) {
        xcb_generic_event_t* event = NextEvent(deadline);
        if (event == nullptr) throw std::runtime_error("the copied text did not come");
        if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
            const auto property = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
            std::free(event);
            // No property in the notice means the owner refused the conversion.
            if (property == XCB_ATOM_NONE) throw std::runtime_error("the copy has no text");
            return TextProperty(own_, landing, deadline);
        }
        std::free(event);
    }
}

int RunOnDisplay(const std::string& display, const std::vector<std::string>& command) {
    test::ChildProcess helper(command,
                              test::ChildOptions().With({"DISPLAY=" + display}).InheritAll());
    if (const std::optional<int> status = helper.WaitFor(kHelperBound)) return *status;
    helper.Kill();
    return -1;
}

}  // namespace vr52::test
