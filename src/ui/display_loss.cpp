#include "ui/display_loss.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "texts/window_program_texts.h"

#ifdef VR52_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace vr52 {
namespace {

QtMessageHandler previous = nullptr;
std::function<void()> releaseOnLoss;
bool ending = false;

bool DisplayConnectionBroken() {
#ifdef VR52_HAVE_XCB
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr && x11->connection() != nullptr &&
           xcb_connection_has_error(x11->connection()) != 0;
#else
    return false;
#endif
}

bool OnUserInterfaceThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (previous != nullptr) previous(type, context, text);
}

void WatchMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Qt's last words before exit(1): "The X11 connection broke (error 1). Did the X11 server
    // die?" (or, from Xlib, "The X11 connection broke: ..."). Any warning once the connection
    // is broken will do: the window cannot go on without its display.
    if (ending || type != QtWarningMsg || !OnUserInterfaceThread() || !DisplayConnectionBroken()) {
        PassOn(type, context, text);
        return;
    }
    ending = true;
    const std::string line = DisplayGoneLine(text.simplified().toLocal8Bit().toStdString());
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (releaseOnLoss) releaseOnLoss();
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace

DisplayLossWatch::DisplayLossWatch(std::function<void()> release) {
    releaseOnLoss = std::move(release);
    previous = qInstallMessageHandler(WatchMessages);
}

DisplayLossWatch::~DisplayLossWatch() {
    qInstallMessageHandler(previous);
    previous = nullptr;
    releaseOnLoss = nullptr;
}

}  // namespace vr52
