#include "ui/close_request_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef VR52_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace vr52 {
namespace {

#ifdef VR52_HAVE_XCB
xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}
#endif

}  // namespace

CloseRequestWatch::CloseRequestWatch(const QWidget& window, std::function<void()> onRequest)
    : window_(window), onRequest_(std::move(onRequest)) {
#ifdef VR52_HAVE_XCB
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    if (x11 != nullptr && x11->connection() != nullptr) {
        protocolsAtom_ = InternAtom(x11->connection(), "WM_PROTOCOLS");
        deleteWindowAtom_ = InternAtom(x11->connection(), "WM_DELETE_WINDOW");
    }
#endif
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

CloseRequestWatch::~CloseRequestWatch() {
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CloseRequestWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                          qintptr* /*result*/) {
#ifdef VR52_HAVE_XCB
    if (deleteWindowAtom_ == 0 || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->format == 32 && client->type == protocolsAtom_ &&
        client->data.data32[0] == deleteWindowAtom_ &&
        client->window == static_cast<xcb_window_t>(window_.internalWinId())) {
        onRequest_();
    }
#else
    (void)eventType;
    (void)message;
#endif
    // Qt goes on with it as usual: a window that no box blocks gets its close event.
    return false;
}

}  // namespace vr52
