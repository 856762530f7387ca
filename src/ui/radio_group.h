#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>
#include <vector>

#include "form/form_density.h"

namespace vr52 {

// A captioned group of exclusive choices in one column, spread evenly inside its frame. The
// caption sits on the frame's top line, as in a native radio group, whatever the style draws
// for a plain group box. Like a group of native radio buttons, only the selected choice is a
// tab stop, and the arrow keys move the selection (Down and Right forward, Up and Left back,
// wrapping around).
class TRadioGroup : public QGroupBox {
    Q_OBJECT

  public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent);

    // Position of the selected choice, counted from 0; -1 when none is selected.
    int ItemIndex() const;
    void SetItemIndex(int index);

    // The scaling of the group's inner measures (caption band, insets) on a screen of another
    // density; the group's own bounds are set by its window.
    void SetLayoutScale(const LayoutScale& scale);

    int Count() const { return static_cast<int>(buttons_.size()); }
    QRadioButton* Button(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

    // The frame, its top line through the middle of the caption, and the caption's place.
    QRect FrameRect() const;
    QRect CaptionRect() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void ArrangeButtons();
    void MoveSelection(int step);

    LayoutScale scale_;
    QButtonGroup group_;
    std::vector<QRadioButton*> buttons_;
};

}  // namespace vr52
