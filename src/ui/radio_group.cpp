#include "ui/radio_group.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace vr52 {
namespace {

// At the design's density. The text height of the window font: the caption takes this much of
// the group's top.
constexpr int kCaptionHeight = 16;
constexpr int kButtonInset = 8;
// Where the caption starts, and the gap it cuts into the frame line on either side.
constexpr int kCaptionLeft = 8;
constexpr int kCaptionGap = 2;
// Room below the last choice for the group's frame.
constexpr int kBottomRoom = 5;

}  // namespace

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
    const int captionHeight = scale_.Of(kCaptionHeight);
    return QRect(0, captionHeight / 2, width(), height() - captionHeight / 2);
}

QRect TRadioGroup::CaptionRect() const {
    const int textWidth = fontMetrics().horizontalAdvance(title());
    const int gap = scale_.Of(kCaptionGap);
    return QRect(scale_.Of(kCaptionLeft), 0, textWidth + 2 * gap, scale_.Of(kCaptionHeight));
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
    const int gap = scale_.Of(kCaptionGap);
    style()->drawItemText(&painter, caption.adjusted(gap, 0, -gap, 0),
                          Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), title(),
                          QPalette::WindowText);
}

void TRadioGroup::resizeEvent(QResizeEvent* e) {
    QGroupBox::resizeEvent(e);
    ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
    if (buttons_.empty()) return;
    const int count = Count();
    const int captionHeight = scale_.Of(kCaptionHeight);
    const int inset = scale_.Of(kButtonInset);
    const int room = height() - captionHeight - scale_.Of(kBottomRoom);
    const int buttonHeight = room / count;
    const int top = captionHeight + 1 + (room % count) / 2;
    for (int i = 0; i < count; ++i) {
        Button(i)->setGeometry(inset, top + i * buttonHeight, width() - 2 * inset, buttonHeight);
    }
}

void TRadioGroup::MoveSelection(int step) {
    const int current = ItemIndex() < 0 ? 0 : ItemIndex();
    const int next = (current + step + Count()) % Count();
    SetItemIndex(next);
    Button(next)->setFocus(Qt::OtherFocusReason);
}

}  // namespace vr52
