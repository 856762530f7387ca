#include "ui/stop_on_signal.h"

#include <QCoreApplication>

#include "port/stop_signals.h"
#include "ui/main_form.h"
#include "ui/message_boxes.h"

namespace vr52 {

StopOnSignal::StopOnSignal(TForm1& form) : form_(form) {
    const int fd = StopSignalFd();
    if (fd < 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        // Nobody drains the pipe: once is enough.
        notifier_->setEnabled(false);
        Stop();
    });
    connect(&form_, &TForm1::ReadEnded, this, [] {
        if (StopSignal() != 0) QCoreApplication::quit();
    });
}

void StopOnSignal::Stop() {
    // No box is shown from now on; those shown end as if their OK was pressed.
    EndOpenBoxes();
    // A read under way quits once it has closed its port (ReadEnded).
    if (!form_.Reading()) QCoreApplication::quit();
}

}  // namespace vr52
