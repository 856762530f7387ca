#include "ui/message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <algorithm>
#include <vector>

#include "port/stop_signals.h"
#include "texts/error_box_text.h"
#include "texts/texts.h"
#include "ui/box_text_breaks.h"

namespace vr52 {
namespace {

// The boxes shown now, innermost last, so that a stop can end them.
std::vector<QPointer<QMessageBox>> openBoxes;

// A box that copies its whole content with Ctrl+C, as the system's boxes do on Windows, so that
// a technician can paste an error into a report.
class CopyableBox : public QMessageBox {
  public:
    CopyableBox(Icon icon, const QString& title, const QString& text)
        : QMessageBox(icon, title, QString(), QMessageBox::NoButton), text_(text) {}

    const QString& WholeText() const { return text_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!e->matches(QKeySequence::Copy)) {
            QMessageBox::keyPressEvent(e);
            return;
        }
        const QString rule = QString::fromUtf8(kBoxCopyRule);
        QString content = rule + windowTitle() + u'\n' + rule + text_ + u'\n' + rule;
        for (const QAbstractButton* button : buttons()) content += button->text() + "   ";
        content += u'\n' + rule;
        QGuiApplication::clipboard()->setText(content);
    }

  private:
    QString text_;  // as given, without the break opportunities added for showing it
};

void ShowBox(QMessageBox::Icon icon, const std::string& text) {
    // Once a stop signal has come, the program ends without asking anyone anything.
    if (StopSignal() != 0) return;
    CopyableBox box(icon, QString::fromUtf8(kApplicationTitle), QString::fromStdString(text));
    // Device and error texts are shown as they stand, never read as markup.
    box.setTextFormat(Qt::PlainText);
    // The text wraps within half the screen, a word too long for that line anywhere in it.
    // Qt makes such a box up to 500 pixels wide, of which the icon and the margins take about
    // a fifth; the caption and the button take about 150 pixels of the screen's height.
    const QScreen* screen =
        box.screen() != nullptr ? box.screen() : QGuiApplication::primaryScreen();
    const QSize available =
        screen != nullptr ? screen->availableGeometry().size() : QSize(1024, 768);
    const QSize room(std::min(available.width() / 2, 500) * 4 / 5, available.height() - 150);
    const QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    box.setText(WithBreakOpportunities(
        box.WholeText(), label != nullptr ? label->fontMetrics() : box.fontMetrics(), room));
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* ok = box.addButton(QString::fromUtf8(kBoxButtonCaption), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    openBoxes.emplace_back(&box);
    box.exec();
    openBoxes.pop_back();
}

}  // namespace

void ShowMessageBox(const std::string& text) {
    ShowBox(QMessageBox::NoIcon, text);
}

void ShowErrorBox(const std::string& message) {
    ShowBox(QMessageBox::Critical, ErrorBoxText(message));
}

void EndOpenBoxes() {
    for (const QPointer<QMessageBox>& box : openBoxes) {
        if (box != nullptr) box->done(QMessageBox::Accepted);
    }
}

}  // namespace vr52
