// vr52-reader on Windows: the main window as a dialog of the system's own, no Qt.
#include <windows.h>

#include <exception>

#include "protocol/errors.h"
#include "ui/message_boxes.h"
#include "ui_win/application_window.h"
#include "ui_win/win_form.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    try {
        const HWND application = vr52::CreateApplicationWindow();
        vr52::TForm1 form(application);
        vr52::Form1 = &form;
        form.FormCreate();
        // Maximised or minimised as the launching shell asks; otherwise the normal state.
        // Minimised, only the task bar's button is there: its restoring shows the window.
        const bool minimized =
            show == SW_SHOWMINNOACTIVE || show == SW_SHOWMINIMIZED || show == SW_MINIMIZE;
        if (minimized && application != nullptr) {
            ShowWindow(application, SW_SHOWMINNOACTIVE);
        } else {
            ShowWindow(form.Handle(), show == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        }
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // The dialog manager's keyboard: Tab, the arrow keys within the port group.
            if (form.Handle() != nullptr && IsDialogMessageW(form.Handle(), &message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        vr52::Form1 = nullptr;
        if (application != nullptr) DestroyWindow(application);
    } catch (const std::exception& error) {
        vr52::ShowErrorBox(vr52::ErrorMessage(error));
    }
    return 0;
}
