#include "ui/message_boxes.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "ui/error_box_text.h"

namespace vr52 {
namespace {

// A box that copies its whole content with Ctrl+C, as the system's boxes do on Windows, so that
// a technician can paste an error into a report.
class CopyableBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!e->matches(QKeySequence::Copy)) {
            QMessageBox::keyPressEvent(e);
            return;
        }
        const QString rule = QStringLiteral("---------------------------\n");
        QString content = rule + windowTitle() + u'\n' + rule + text() + u'\n' + rule;
        for (const QAbstractButton* button : buttons()) content += button->text() + "   ";
        content += u'\n' + rule;
        QGuiApplication::clipboard()->setText(content);
    }
};

void ShowBox(QMessageBox::Icon icon, const std::string& text) {
    CopyableBox box(icon, QString::fromUtf8(kApplicationTitle), QString::fromStdString(text),
                    QMessageBox::NoButton);
    // Device and error texts are shown as they stand, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

}  // namespace

void ShowMessageBox(const std::string& text) {
    ShowBox(QMessageBox::NoIcon, text);
}

void ShowErrorBox(const std::string& message) {
    ShowBox(QMessageBox::Critical, ErrorBoxText(message));
}

}  // namespace vr52
