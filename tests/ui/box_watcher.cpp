/*
 * Catches each QMessageBox of the application as it is shown, records what it presents and then
 * closes it with simulated input. The work has two stages that fill the same entry of boxes_: the
 * Show event gives the contents, and a zero timer, which fires once the box's own event loop runs,
 * takes geometry, accessible text and the clipboard copy before dismissing the box. The caller's
 * callback runs in the second stage, between measuring and copying.
 */
#include "box_watcher.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <utility>

namespace vr52::test {

BoxWatcher::BoxWatcher(Dismiss how, std::function<void()> whileShown)
    : how_(how), whileShown_(std::move(whileShown)) {
    qApp->installEventFilter(this);
}

BoxWatcher::~BoxWatcher() {
    qApp->removeEventFilter(this);
}

bool BoxWatcher::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box == nullptr || event->type() != QEvent::Show) return false;

    SeenBox seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
    // The size test comes first, so front() is not called on an empty list, and a box with a
    // second button never counts.
    seen.okIsDefaultAndEscape = box->buttons().size() == 1 &&
                                box->defaultButton() == box->buttons().front() &&
                                box->escapeButton() == box->buttons().front();
    seen.applicationModal = box->windowModality() == Qt::ApplicationModal;
    boxes_.push_back(seen);

    // Copy and dismiss once the box runs its own loop; keys go where the user's would.
    QPointer<QMessageBox> target(box);
    const Dismiss how = how_;
    // An index survives reallocation of boxes_ when whileShown_ brings up another box; a reference
    // might not, hence the fresh lookup after the callback.
    const std::size_t index = boxes_.size() - 1;
    QTimer::singleShot(0, box, [this, target, how, index] {
        if (target == nullptr) return;
        SeenBox& shown = boxes_[index];
        shown.frame = target->frameGeometry();
        shown.screen = target->screen()->geometry();
        if (auto* label = target->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            // Example: a label 300 wide and 40 high whose text needs a height of 60 at that width
            // fails the third condition.
            shown.wholeTextShown = label->isVisible() &&
                                   label->minimumSizeHint().width() <= label->width() &&
                                   label->heightForWidth(label->width()) <= label->height() &&
                                   target->rect().contains(label->geometry());
            if (QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(label))
                shown.shownText = reading->text(QAccessible::Name);
        }
        if (whileShown_) whileShown_();
        // Emptied first, so that text found afterwards comes from this box's Ctrl+C and not from
        // an earlier copy.
        QApplication::clipboard()->clear();
        QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
        boxes_[index].copied = QApplication::clipboard()->text();
        switch (how) {
            case Dismiss::ClickOk:
                QTest::mouseClick(target->buttons().front(), Qt::LeftButton);
                break;
            case Dismiss::PressEnter:
                QTest::keyClick(target, Qt::Key_Return);
                break;
            case Dismiss::PressEscape:
                QTest::keyClick(target, Qt::Key_Escape);
                break;
        }
    });
    // False passes the event on, so the box still handles its own Show.
    return false;
}

}  // namespace vr52::test
