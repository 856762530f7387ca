#include "ui/main_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "form/form_density.h"
#include "form/form_layout.h"
#include "form/window_placement.h"
#include "port/port_assignment.h"
#include "port/regional_settings.h"
#include "protocol/errors.h"
#include "reader/read_command.h"
#include "texts/texts.h"
#include "ui/event_handler.h"
#include "ui/message_boxes.h"

namespace vr52 {

TForm1* Form1 = nullptr;

namespace {

QFont WindowFont(int pixelSize) {
    QFont font;
    // Liberation Sans has Arial's metrics, so the designed positions hold where Arial is missing.
    font.setFamilies({QString::fromUtf8(kFormFontFace), QStringLiteral("Liberation Sans")});
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    return font;
}

QLineEdit* NewEdit(QWidget* parent, bool readOnly) {
    auto* edit = new QLineEdit(parent);
    // Read-only boxes still take focus and let the user select and copy.
    edit->setReadOnly(readOnly);
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

// A read-only box for one value field, named as in the field table.
QLineEdit* NewFieldEdit(QWidget* parent, ReadingField field) {
    QLineEdit* edit = NewEdit(parent, true);
    edit->setObjectName(QString::fromUtf8(RowOf(field).editBox));
    return edit;
}

// A control's text as the window's design has it.
QString Caption(std::string_view name) {
    return QString::fromUtf8(FindFormControl(name)->caption);
}

QLabel* NewLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The density of the screen the window opens on, as Qt's own scaling is off (platform_start.h):
// what the system gives for fonts (Xft.dpi on X11).
int ScreenDensity() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return kDesignPixelsPerInch;
    const int density = qRound(screen->logicalDotsPerInchY());
    return density > 0 ? density : kDesignPixelsPerInch;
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
    setFont(WindowFont(kFormFontPixels));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    // A closing port lets the window handle its pending events: a click that waited during a
    // read runs then, and finds the port still in use.
    ApdComPort1.SetWhileClosing([] { QCoreApplication::processEvents(); });

    // The controls stand at fixed positions on a face that scrolls when the window is made
    // smaller than the area they cover.
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setWidgetResizable(true);
    face_ = new QWidget;
    face_->setAutoFillBackground(true);
    scrollArea_->setWidget(face_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea_);

    // Created in tab order: port group, address, button, then the values row by row.
    QStringList choices;
    for (const char* choice : kPortChoices) choices.append(QString::fromUtf8(choice));
    rgPort = new TRadioGroup(Caption("rgPort"), choices, face_);
    rgPort->SetItemIndex(0);
    txNumPrib = NewEdit(face_, false);
    btRead = new QPushButton(Caption("btRead"), face_);
    btRead->setAutoDefault(false);
    btRead->setDefault(false);
    btRead->installEventFilter(this);
    txTime = NewFieldEdit(face_, ReadingField::Time);
    txV = NewFieldEdit(face_, ReadingField::Volume);
    txQ = NewFieldEdit(face_, ReadingField::FlowRate);
    txT = NewFieldEdit(face_, ReadingField::Temperature);
    txP = NewFieldEdit(face_, ReadingField::Pressure);
    txF = NewFieldEdit(face_, ReadingField::Frequency);

    Label1 = NewLabel(face_, Caption("Label1"));
    Label2 = NewLabel(face_, Caption("Label2"));
    Label3 = NewLabel(face_, Caption("Label3"));
    Label4 = NewLabel(face_, Caption("Label4"));
    Label5 = NewLabel(face_, Caption("Label5"));
    Label6 = NewLabel(face_, Caption("Label6"));
    Label7 = NewLabel(face_, Caption("Label7"));

    // Where each control stands, and the tab order, as the window's design has them.
    const std::pair<std::string_view, QWidget*> members[] = {
        {"btRead", btRead}, {"rgPort", rgPort}, {"txNumPrib", txNumPrib},
        {"Label1", Label1}, {"txTime", txTime}, {"txV", txV},
        {"txQ", txQ},       {"txT", txT},       {"Label2", Label2},
        {"Label3", Label3}, {"Label4", Label4}, {"Label5", Label5},
        {"Label6", Label6}, {"Label7", Label7}, {"txP", txP},
        {"txF", txF},
    };
    std::map<int, QWidget*> tabOrder;
    for (const FormControl& control : FormControls()) {
        const auto member = std::find_if(std::begin(members), std::end(members),
                                         [&](const auto& m) { return m.first == control.name; });
        if (member == std::end(members)) continue;
        designed_.push_back({member->second, control.bounds});
        if (control.tabOrder >= 0) tabOrder[control.tabOrder] = member->second;
    }
    QWidget* previous = nullptr;
    for (const auto& [order, control] : tabOrder) {
        if (previous != nullptr) setTabOrder(previous, control);
        previous = control;
    }
    SetDensity(ScreenDensity());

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
    RunEventHandler([this] {
        // A port assigned with its adapter's echo skips it, as the command line does.
        const ReadSettings settings{kReplyTimeout, CurrentDecimalSeparator(),
                                    AssignedPortEchoes(PortNumber())};
        const ReadOutcome outcome = vr52::btReadClick(*this, *readPort_, PortNumber(),
                                                      AddressText(), settings, *readClock_);
        // Raised once the port is closed, for the error box.
        if (outcome.error) std::rethrow_exception(outcome.error);
    });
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

void TForm1::SetDensity(int pixelsPerInch) {
    const QFont font = WindowFont(WindowFontPixelSize(pixelsPerInch));
    setFont(font);
    // Qt's text height of the design font stands for the design's 16 pixels: the ratio is the
    // design's, whatever the font's exact metrics on this system.
    const LayoutScale scale(QFontMetrics(font).height(),
                            QFontMetrics(WindowFont(kFormFontPixels)).height());
    for (const DesignedPlace& place : designed_) {
        const DesignedBounds scaled = scale.Bounds(place.bounds);
        QRect bounds(scaled.left, scaled.top, scaled.width, scaled.height);
        // Labels size themselves to their text's advance, as wide as the text they show.
        if (auto* label = qobject_cast<QLabel*>(place.control))
            bounds.setWidth(label->fontMetrics().horizontalAdvance(label->text()));
        place.control->setGeometry(bounds);
    }
    rgPort->SetLayoutScale(scale);
    // Scroll bars appear once the window is smaller than the controls' extent.
    const DesignedBounds extent = FormControlsExtent();
    face_->setMinimumSize(scale.Of(extent.width), scale.Of(extent.height));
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

void TForm1::ShowMessage(const std::string& text) {
    ShowMessageBox(text);
}

bool TForm1::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::Show:
        case QEvent::WindowActivate:
            // The focus cue shows from the start, not only once Tab has been used: the arrow
            // keys move the focus within the port group too. Qt clears this on every show.
            setAttribute(Qt::WA_KeyboardFocusChange);
            if (!frameFitted_) FitFrame();
            break;
        case QEvent::Move:
        case QEvent::Resize:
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
