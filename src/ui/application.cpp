#include "ui/application.h"

#include <QApplication>
#include <QIcon>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "port/stop_signals.h"
#include "protocol/errors.h"
#include "texts/texts.h"
#include "texts/window_program_texts.h"
#include "ui/display_loss.h"
#include "ui/main_form.h"
#include "ui/message_boxes.h"
#include "ui/platform_start.h"
#include "ui/qt_translations.h"
#include "ui/stop_on_signal.h"

namespace vr52 {
namespace {

bool Unset(const char* variable) {
    const char* value = std::getenv(variable);
    return value == nullptr || *value == '\0';
}

// Qt ends the process when it finds no display to connect to; say so plainly instead.
bool NoDisplay() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return Unset("QT_QPA_PLATFORM") && Unset("DISPLAY") && Unset("WAYLAND_DISPLAY");
#else
    return false;
#endif
}

}  // namespace

int RunApplication(char* programPath) {
    if (NoDisplay()) {
        std::fputs(kNoDisplayLine, stderr);
        return 0;
    }
    // From the start, a stop signal ends the program the clean way, never with a port open.
    InstallStopSignals();
#ifdef SIGPIPE
    // A display that goes away mid-write must come back as an error of the connection, which
    // ends the program with 0 and the port released, not as death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Qt's own options (-platform, -style...) are not ours to read either.
    int argc = 1;
    char* argv[] = {programPath, nullptr};
    const std::unique_ptr<QApplication> application = StartApplication(argc, argv);
    // From now on the display may go away: the port is closed without handling events, and the
    // process ends right after.
    const DisplayLossWatch displayLoss([] {
        if (Form1 != nullptr) Form1->ApdComPort1.Release();
    });
    LoadQtTranslations();
    try {
        // The application name is the task bar's text and the window class. The display name
        // stays unset on purpose: Qt would append it to every window caption.
        QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
        QApplication::setApplicationVersion(QStringLiteral(VR52_VERSION));
        QApplication::setDesktopFileName(QStringLiteral("vr52-reader"));
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/vr52/vr52-reader.xpm")));

        auto form = std::make_unique<TForm1>();
        Form1 = form.get();
        const StopOnSignal stop(*form);
        form->FormCreate();
        form->show();
        // A stop that came before the loop runs finds nothing to quit.
        if (StopSignal() == 0) QApplication::exec();
        // The window goes with everything it owns; an open port is closed then.
        Form1 = nullptr;
    } catch (const std::exception& error) {
        Form1 = nullptr;
        ShowErrorBox(ErrorMessage(error));
    }
    return 0;
}

}  // namespace vr52
