#include "ui/platform_start.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "texts/window_program_texts.h"

namespace vr52 {
namespace {

using namespace Qt::StringLiterals;

struct HeldMessage {
    QtMsgType type;
    QString category;
    QString text;
};

// Messages of the start, held until it is known whether the start failed.
std::mutex heldMutex;
std::vector<HeldMessage> held;

// The platform that no plugin provides, from Qt's warning 'Could not find the Qt platform
// plugin "NAME" in ...'; "" for any other message.
QString MissingPlatform(const HeldMessage& message) {
    static const QString kPrefix = u"Could not find the Qt platform plugin \""_s;
    if (message.category != u"qt.qpa.plugin"_s || !message.text.startsWith(kPrefix)) return {};
    const qsizetype end = message.text.indexOf(u'"', kPrefix.size());
    return end < 0 ? QString() : message.text.mid(kPrefix.size(), end - kPrefix.size());
}

// The list at the end of Qt's fatal text: "Available platform plugins are: xcb, offscreen.".
QString AvailablePlatforms(const QString& fatalText) {
    static const QString kIntro = u"Available platform plugins are: "_s;
    const qsizetype start = fatalText.indexOf(kIntro);
    if (start < 0) return {};
    QString list = fatalText.mid(start + kIntro.size()).section(u'\n', 0, 0).trimmed();
    if (list.endsWith(u'.')) list.chop(1);
    return list;
}

void HoldDuringStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        const std::lock_guard lock(heldMutex);
        held.push_back({type, QString::fromUtf8(context.category ? context.category : ""), text});
        return;
    }
    // Qt would abort now. Its warnings name the cause ("could not connect to display :99",
    // "Could not find the Qt platform plugin "wayland" in ..."); its fatal text would only
    // advise reinstalling, after the list of the platforms there are.
    std::vector<std::string> reasons;
    QString display;
    {
        const std::lock_guard lock(heldMutex);
        for (const HeldMessage& message : held) {
            if (message.type == QtDebugMsg || message.type == QtInfoMsg) continue;
            const QString missing = MissingPlatform(message);
            if (missing.isEmpty()) {
                display = message.text;
                continue;
            }
            reasons.push_back(
                PlatformMissingReason(missing.toLocal8Bit().toStdString(),
                                      AvailablePlatforms(text).toLocal8Bit().toStdString()));
        }
    }
    if (!display.isEmpty() || reasons.empty()) {
        if (display.isEmpty()) display = text.section(u'\n', 0, 0);
        reasons.push_back(
            DisplayUnreachableReason(display.simplified().toLocal8Bit().toStdString()));
    }
    const std::string line = CannotOpenWindowLine(reasons);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    // Nothing of ours is open yet; Qt is half started, so nothing may run its teardown.
    std::_Exit(0);
}

}  // namespace

std::unique_ptr<QApplication> StartApplication(int& argc, char** argv) {
    // The window scales itself by the screen's density (main_form.h); Qt scaling it again
    // would make it larger than its outer size. Read when the application object is made.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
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
