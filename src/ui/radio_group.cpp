#include "ui/radio_group.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace vr52 {

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent) {
    // In an exclusive group Qt itself takes the tab stop from every choice but the selected.
    group_.setExclusive(true);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items.at(i), this);
        button->installEventFilter(this);
        group_.addButton(button, i);
        buttons_.push_back(button);
    }
    ArrangeButtons();
}

int TRadioGroup::ItemIndex() const {
    return group_.checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    if (index < 0 || index >= Count()) return;
    Button(index)->setChecked(true);
}

bool TRadioGroup::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(e)->key()) {
            case Qt::Key_Down:
            case Qt::Key_Right:
                MoveSelection(1);
                return true;
            case Qt::Key_Up:
            case Qt::Key_Left:
                MoveSelection(-1);
                return true;
            default:
                break;
        }
    }
    return QGroupBox::eventFilter(watched, e);
}

void TRadioGroup::SetLayoutScale(const LayoutScale& scale) {
    scale_ = scale;
    ArrangeButtons();
    update();
}

QRect TRadioGroup::FrameRect() const {
    const int captionHeight = scale_.Of(kGroupCaptionHeight);
    return QRect(0, captionHeight / 2, width(), height() - captionHeight / 2);
}

QRect TRadioGroup::CaptionRect() const {
    const int textWidth = fontMetrics().horizontalAdvance(title());
    const int gap = scale_.Of(kGroupCaptionGap);
    return QRect(scale_.Of(kGroupCaptionLeft), 0, textWidth + 2 * gap,
                 scale_.Of(kGroupCaptionHeight));
}

void TRadioGroup::paintEvent(QPaintEvent* /*e*/) {
    // Drawn here rather than by QGroupBox: Fusion puts the caption above the frame, where the
    // choices, placed for a caption on the line, would touch the frame's top.
    // The style's own group frame (Fusion's) moves itself down by a caption's height again,
    // so the frame is the etched line of a native group: a shadow line with a light one
    // inside.
    QPainter painter(this);
    const QRect frame = FrameRect();
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame.adjusted(0, 0, -2, -2));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
    if (title().isEmpty()) return;
    // The caption interrupts the line, on the face's colour.
    const QRect caption = CaptionRect();
    painter.fillRect(caption, palette().brush(backgroundRole()));
    const int gap = scale_.Of(kGroupCaptionGap);
    style()->drawItemText(&painter, caption.adjusted(gap, 0, -gap, 0),
                          Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), title(),
                          QPalette::WindowText);
}

void TRadioGroup::resizeEvent(QResizeEvent* e) {
    QGroupBox::resizeEvent(e);
    ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
    for (int i = 0; i < Count(); ++i) {
        const DesignedBounds place = PortChoiceBounds(width(), height(), scale_, Count(), i);
        Button(i)->setGeometry(place.left, place.top, place.width, place.height);
    }
}

void TRadioGroup::MoveSelection(int step) {
    const int current = ItemIndex() < 0 ? 0 : ItemIndex();
    const int next = (current + step + Count()) % Count();
    SetItemIndex(next);
    Button(next)->setFocus(Qt::OtherFocusReason);
}

}  // namespace vr52
