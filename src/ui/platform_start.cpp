#include "ui/platform_start.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace vr52 {
namespace {

struct HeldMessage {
    QtMsgType type;
    QString category;
    QString text;
};

// Messages of the start, held until it is known whether the start failed.
std::mutex heldMutex;
std::vector<HeldMessage> held;

void HoldDuringStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        const std::lock_guard lock(heldMutex);
        held.push_back({type, QString::fromUtf8(context.category ? context.category : ""), text});
        return;
    }
    // Qt would abort now. Its last warning names the cause ("could not connect to display
    // :99", "Could not find the Qt platform plugin ..."); its fatal text would only advise
    // reinstalling.
    QString reason;
    {
        const std::lock_guard lock(heldMutex);
        for (const HeldMessage& message : held) {
            if (message.type != QtDebugMsg && message.type != QtInfoMsg) reason = message.text;
        }
    }
    if (reason.isEmpty()) reason = text.section(u'\n', 0, 0);
    const QByteArray line = "vr52-reader: cannot open the window: the display cannot be reached (" +
                            reason.simplified().toLocal8Bit() + ")\n";
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
    // Nothing of ours is open yet; Qt is half started, so nothing may run its teardown.
    std::_Exit(0);
}

}  // namespace

std::unique_ptr<QApplication> StartApplication(int& argc, char** argv) {
    const QtMessageHandler previous = qInstallMessageHandler(HoldDuringStart);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    std::vector<HeldMessage> messages;
    {
        const std::lock_guard lock(heldMutex);
        messages.swap(held);
    }
    for (const HeldMessage& message : messages) {
        const QByteArray category = message.category.toUtf8();
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        qt_message_output(message.type, context, message.text);
    }
    return application;
}

}  // namespace vr52
