#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "form/form_density.h"
#include "port/port_names.h"
#include "port/system_port.h"
#include "reader/read_window.h"

namespace vr52 {

// The main window on Windows: a dialog made from the window's design (form_layout.h), so that
// the dialog manager gives it the tab order and the port group's arrow keys of a Windows
// program. Its read button reads the chosen port and address and shows the values and the
// message through ReadWindow.
class TForm1 final : public ReadWindow {
  public:
    // Creates the window and its controls, hidden, at the designed position, owned by the
    // application's window (application_window.h).
    explicit TForm1(HWND owner);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle() const { return window_; }

    // The controls, by the design's names.
    HWND btRead = nullptr;
    HWND rgPort = nullptr;
    HWND txNumPrib = nullptr;
    HWND Label1 = nullptr;
    HWND txTime = nullptr;
    HWND txV = nullptr;
    HWND txQ = nullptr;
    HWND txT = nullptr;
    HWND Label2 = nullptr;
    HWND Label3 = nullptr;
    HWND Label4 = nullptr;
    HWND Label5 = nullptr;
    HWND Label6 = nullptr;
    HWND Label7 = nullptr;
    HWND txP = nullptr;
    HWND txF = nullptr;
    // The port of the reads: a network link or the COM port, as the number names at each
    // opening.
    RoutedPort ApdComPort1 = MakeSystemPort(PortDeviceName);

    // Runs one read; a close of the window asked for meanwhile takes effect once the read and
    // its boxes are done.
    void btReadClick();
    // Places the window on the first monitor; shows an error in the error box.
    void FormCreate();

    // The chosen port, counted from 1.
    int PortNumber() const;
    // The address exactly as typed.
    std::string AddressText() const;

    // ReadWindow.
    void SetFieldText(ReadingField field, const std::string& text) override;
    void ShowMessage(const std::string& text) override;

  private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM w, LPARAM l);
    INT_PTR OnMessage(UINT message, WPARAM w, LPARAM l);
    void Close();
    // The messages waiting in the queue, handled as the main loop does.
    void HandlePendingMessages();
    // Lays the controls out for a screen of `pixelsPerInch`, from the design at 96.
    void SetDensity(int pixelsPerInch);
    // Scroll bars where the window is smaller than its controls' extent.
    void UpdateScrollBars();
    void ScrollTo(int bar, int position);
    HWND FieldEdit(ReadingField field) const;

    HWND window_ = nullptr;
    std::array<HWND, 4> portChoices_{};
    HFONT font_ = nullptr;
    LayoutScale scale_;
    int scrolledX_ = 0;
    int scrolledY_ = 0;
    HBRUSH editBackground_ = nullptr;
    int readDepth_ = 0;
    bool closeAsked_ = false;
};

// The one main window, set when the application creates it.
extern TForm1* Form1;

}  // namespace vr52
