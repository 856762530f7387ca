#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSize>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "form/form_layout.h"
#include "port/com_port.h"
#include "port/port_assignment.h"
#include "port/system_port.h"
#include "reader/read_window.h"
#include "reader/tick_timer.h"
#include "ui/close_request_watch.h"
#include "ui/radio_group.h"

namespace vr52 {

// The main window: the port choice, the device address, the read button and the six value
// fields. Its read button reads the chosen port and address and shows the values and the
// message through ReadWindow.
class TForm1 : public QWidget, public ReadWindow {
    Q_OBJECT

  public:
    // Outer size, frame and caption bar included.
    static constexpr int kOuterWidth = kFormOuterWidth;
    static constexpr int kOuterHeight = kFormOuterHeight;
    // Where the window stands until FormCreate has placed it.
    static constexpr int kDesignedLeft = kFormDesignedLeft;
    static constexpr int kDesignedTop = kFormDesignedTop;

    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    QPushButton* btRead;
    TRadioGroup* rgPort;
    QLineEdit* txNumPrib;
    QLabel* Label1;
    QLineEdit* txTime;
    QLineEdit* txV;
    QLineEdit* txQ;
    QLineEdit* txT;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLineEdit* txP;
    QLineEdit* txF;
    // The port of the reads: a network link or the serial port, as the number's assignment
    // names at each opening, in the RS-485 mode where it has the word rs485.
    RoutedPort ApdComPort1 = MakeSystemPort(AssignedPortDevice, AssignedPortRs485);

    // Handlers.
    // Runs one read; a close of the window asked for meanwhile takes effect once the read and
    // its boxes are done.
    void btReadClick();
    // Places the window on the first monitor; shows an error in the error box.
    void FormCreate();

    // Lays the window out for a screen of `pixelsPerInch`, from the design at 96: the window
    // font scaled by the density, the controls by the change of the font's text height. The
    // outer size stays. The constructor does it for the screen the window opens on.
    void SetDensity(int pixelsPerInch);

    // Places the window for a first monitor of this full size; without a monitor it throws and
    // the window keeps its designed position.
    void PlaceOnFirstMonitor(std::optional<QSize> monitorSize);

    // The edit box that shows a field's value, found by its name in the field table.
    QLineEdit* FieldEdit(ReadingField field) const;
    // The area that scrolls when the window is smaller than its controls.
    QScrollArea* ScrollArea() const { return scrollArea_; }

    // True from a press of the read button until that read and its boxes are done.
    bool Reading() const { return readDepth_ > 0; }
    // The clock of the reads: the system's, unless a test gives one that cannot run out while
    // a busy machine delays the far end.
    void SetReadClock(const TickClock& clock) { readClock_ = &clock; }
    // The port of the reads: ApdComPort1, unless a test gives another.
    void SetReadPort(ComPort& port) { readPort_ = &port; }

    // The chosen port, counted from 1.
    int PortNumber() const;
    // The address exactly as typed.
    std::string AddressText() const;

  signals:
    // A read and its boxes are done and no other read is under way.
    void ReadEnded();

  public:
    // ReadWindow.
    void SetFieldText(ReadingField field, const std::string& text) override;
    void ShowMessage(const std::string& text) override;

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // Resizes the window so that its outer size, frame included, is the designed one once the
    // window manager has told its frame.
    void FitFrame();

    // A control and its bounds at the design's density (a label's width follows its text).
    struct DesignedPlace {
        QWidget* control;
        DesignedBounds bounds;
    };

    QScrollArea* scrollArea_;
    QWidget* face_;
    std::vector<DesignedPlace> designed_;
    bool frameFitted_ = false;
    // Reads under way: a click handled while the port closes starts a nested one.
    int readDepth_ = 0;
    const TickClock* readClock_ = &SystemTickClock();
    ComPort* readPort_ = &ApdComPort1;
    bool closeAsked_ = false;
    std::unique_ptr<CloseRequestWatch> closeWatch_;
};

// The one main window, set when the application creates it.
extern TForm1* Form1;

}  // namespace vr52
