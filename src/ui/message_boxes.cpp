#include "ui/message_boxes.h"

#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "ui/error_box_text.h"

namespace vr52 {
namespace {

void ShowBox(QMessageBox::Icon icon, const std::string& text) {
    QMessageBox box(icon, QString::fromUtf8(kApplicationTitle), QString::fromStdString(text),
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
