#include <windows.h>

#include "port/stop_signals.h"
#include "port/windows_text.h"
#include "texts/error_box_text.h"
#include "texts/texts.h"
#include "ui/message_boxes.h"
#include "ui_win/win_form.h"

namespace vr52 {
namespace {

// The box's caption is the application's title; it comes to the front over the window.
void Show(HWND owner, const std::string& text, UINT flags) {
    if (StopSignal() != 0) return;
    MessageBoxW(owner, Wide(text).c_str(), Wide(kApplicationTitle).c_str(),
                MB_OK | MB_SETFOREGROUND | flags);
}

}  // namespace

// The main window takes no input while the box is shown.
void ShowMessageBox(const std::string& text) {
    Show(Form1 != nullptr ? Form1->Handle() : nullptr, text, MB_APPLMODAL);
}

// Without an owner, MB_TASKMODAL disables every window of the program while the box is shown;
// the window that was active before is made active again afterwards.
void ShowErrorBox(const std::string& message) {
    const HWND active = GetActiveWindow();
    Show(nullptr, ErrorBoxText(message), MB_ICONSTOP | MB_TASKMODAL);
    if (active != nullptr && IsWindow(active)) SetActiveWindow(active);
}

void EndOpenBoxes() {}

}  // namespace vr52
