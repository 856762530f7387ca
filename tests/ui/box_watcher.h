#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace vr52::test {

// What a test saw of one message box.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool okIsDefaultAndEscape = false;
    bool applicationModal = false;
    // What Ctrl+C in the box put on the clipboard.
    QString copied;
};

// Records every message box the application shows while it lives, then dismisses the box the
// way a user would, so that code which waits for a modal box can run in a test.
class BoxWatcher : public QObject {
  public:
    enum class Dismiss { ClickOk, PressEnter, PressEscape };

    explicit BoxWatcher(Dismiss how = Dismiss::ClickOk);
    ~BoxWatcher() override;

    const std::vector<SeenBox>& Boxes() const { return boxes_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Dismiss how_;
    std::vector<SeenBox> boxes_;
};

}  // namespace vr52::test
