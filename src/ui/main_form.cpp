#include "ui/main_form.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <limits>

#include "protocol/errors.h"
#include "texts/texts.h"
#include "ui/event_handler.h"
#include "ui/message_boxes.h"
#include "ui/window_placement.h"

namespace vr52 {

TForm1* Form1 = nullptr;

namespace {

// Character height of the window font; labels are this high.
constexpr int kTextHeight = 16;

QFont WindowFont() {
    QFont font;
    // Liberation Sans has Arial's metrics, so the designed positions hold where Arial is missing.
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    return font;
}

QLineEdit* NewEdit(QWidget* parent, int left, int top, int width, bool readOnly) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(left, top, width, 24);
    // Read-only boxes still take focus and let the user select and copy.
    edit->setReadOnly(readOnly);
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

// A read-only box for one value field, named as in the field table.
QLineEdit* NewFieldEdit(QWidget* parent, ReadingField field, int left, int top, int width) {
    QLineEdit* edit = NewEdit(parent, left, top, width, true);
    edit->setObjectName(QString::fromUtf8(RowOf(field).editBox));
    return edit;
}

QLabel* NewLabel(QWidget* parent, const char* text, int left, int top) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setTextFormat(Qt::PlainText);
    // Labels size themselves to their text's advance, as wide as the text they show.
    label->setGeometry(left, top, label->fontMetrics().horizontalAdvance(label->text()),
                       kTextHeight);
    return label;
}

std::optional<QSize> FirstMonitorSize() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return std::nullopt;
    // The full rectangle, task bar included, not the work area.
    return screens.first()->geometry().size();
}

}  // namespace

TForm1::TForm1(QWidget* owner) : QWidget(owner) {
    setWindowTitle(QString::fromUtf8(kWindowCaption));
    setFont(WindowFont());
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    // The controls stand at fixed positions on a face that scrolls when the window is made
    // smaller than the area they cover.
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setWidgetResizable(true);
    face_ = new QWidget;
    face_->setAutoFillBackground(true);
    // In place before the controls are made, so that they size themselves in the window font.
    scrollArea_->setWidget(face_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea_);

    // Created in tab order: port group, address, button, then the values row by row.
    QStringList choices;
    for (const char* choice : kPortChoices) choices.append(QString::fromUtf8(choice));
    rgPort = new TRadioGroup(QString::fromUtf8(kPortGroupCaption), choices, face_);
    rgPort->setGeometry(104, 24, 121, 105);
    rgPort->SetItemIndex(0);
    txNumPrib = NewEdit(face_, 24, 184, 65, false);
    btRead = new QPushButton(QString::fromUtf8(kReadButtonCaption), face_);
    btRead->setGeometry(128, 144, 75, 25);
    btRead->setAutoDefault(false);
    btRead->setDefault(false);
    btRead->installEventFilter(this);
    txTime = NewFieldEdit(face_, ReadingField::Time, 24, 224, 105);
    txV = NewFieldEdit(face_, ReadingField::Volume, 152, 224, 121);
    txQ = NewFieldEdit(face_, ReadingField::FlowRate, 24, 264, 105);
    txT = NewFieldEdit(face_, ReadingField::Temperature, 152, 264, 121);
    txP = NewFieldEdit(face_, ReadingField::Pressure, 24, 304, 105);
    txF = NewFieldEdit(face_, ReadingField::Frequency, 152, 304, 121);

    Label1 = NewLabel(face_, kAddressCaption, 24, 168);
    Label2 = NewLabel(face_, RowOf(ReadingField::Time).caption, 24, 208);
    Label3 = NewLabel(face_, RowOf(ReadingField::Volume).caption, 152, 208);
    Label4 = NewLabel(face_, RowOf(ReadingField::FlowRate).caption, 24, 248);
    Label5 = NewLabel(face_, RowOf(ReadingField::Temperature).caption, 152, 248);
    Label6 = NewLabel(face_, RowOf(ReadingField::Pressure).caption, 24, 288);
    Label7 = NewLabel(face_, RowOf(ReadingField::Frequency).caption, 152, 288);

    // Scroll bars appear once the window is smaller than the controls' extent.
    face_->setMinimumSize(152 + 121, 304 + 24);

    connect(btRead, &QPushButton::clicked, this, &TForm1::btReadClick);

    resize(kOuterWidth, kOuterHeight);
    move(kDesignedLeft, kDesignedTop);

    // A box of the read blocks the window, and Qt drops a close asked for then.
    closeWatch_ = std::make_unique<CloseRequestWatch>(*this, [this] {
        if (Reading()) closeAsked_ = true;
    });
}

TForm1::~TForm1() = default;

void TForm1::btReadClick() {
    ++readDepth_;
    RunEventHandler([this] { vr52::btReadClick(*this, *readClock_); });
    --readDepth_;
    if (Reading()) return;
    emit ReadEnded();
    if (closeAsked_) {
        closeAsked_ = false;
        close();
    }
}

void TForm1::closeEvent(QCloseEvent* e) {
    // The read holds the port and may still show a box: the close waits for its end.
    if (Reading()) {
        closeAsked_ = true;
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void TForm1::FormCreate() {
    RunEventHandler([this] { PlaceOnFirstMonitor(FirstMonitorSize()); });
}

void TForm1::PlaceOnFirstMonitor(std::optional<QSize> monitorSize) {
    if (!monitorSize) throw Exception(kNoMonitorMessage);
    const WindowPosition position = CentredWindowPosition(
        monitorSize->width(), monitorSize->height(), kOuterWidth, kOuterHeight);
    // For a window, move() places the outer frame's corner.
    move(position.left, position.top);
}

QLineEdit* TForm1::FieldEdit(ReadingField field) const {
    return face_->findChild<QLineEdit*>(QString::fromUtf8(RowOf(field).editBox),
                                        Qt::FindDirectChildrenOnly);
}

int TForm1::PortNumber() const {
    return rgPort->ItemIndex() + 1;
}

std::string TForm1::AddressText() const {
    return txNumPrib->text().toStdString();
}

void TForm1::SetFieldText(ReadingField field, const std::string& text) {
    QLineEdit* edit = FieldEdit(field);
    edit->setText(QString::fromStdString(text));
    // Show the start of the text, as a freshly filled edit box does.
    edit->setCursorPosition(0);
}

void TForm1::ShowOutcome(const ReadOutcome& outcome) {
    const std::string message = ReadOutcomeMessage(outcome);
    if (!message.empty()) ShowMessageBox(message);
}

bool TForm1::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
            if (!frameFitted_) FitFrame();
            break;
        default:
            break;
    }
    return QWidget::event(e);
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
    // Enter on the focused button reads, like Space; outside a dialog Qt leaves it alone.
    if (watched == btRead && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btRead->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TForm1::FitFrame() {
    QWindow* window = windowHandle();
    if (window == nullptr || !isVisible()) return;
    const QMargins frame = window->frameMargins();
    // Bare X servers and the offscreen platform have no frame: the outer size is the inner one.
    if (frame.isNull()) return;
    frameFitted_ = true;
    resize(kOuterWidth - frame.left() - frame.right(), kOuterHeight - frame.top() - frame.bottom());
}

}  // namespace vr52
