#pragma once

#include <QMessageBox>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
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
    // Where the box stood, frame included, and the screen it stood on.
    QRect frame;
    QRect screen;
    // No line of the text is cut: no word is wider than the text's place, and every line fits
    // in its height.
    bool wholeTextShown = false;
    // The text as the box's label presents it, to a screen reader as on the screen: markup
    // that the label took as rich text is gone from it.
    QString shownText;
};

// Records every message box the application shows while it lives, then dismisses the box the
// way a user would, so that code which waits for a modal box can run in a test.
class BoxWatcher : public QObject {
  public:
    enum class Dismiss { ClickOk, PressEnter, PressEscape };

    // `whileShown` runs while each box is shown, before it is dismissed.
    explicit BoxWatcher(Dismiss how = Dismiss::ClickOk, std::function<void()> whileShown = {});
    ~BoxWatcher() override;

    const std::vector<SeenBox>& Boxes() const { return boxes_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Dismiss how_;
    std::function<void()> whileShown_;
    std::vector<SeenBox> boxes_;
};

}  // namespace vr52::test
