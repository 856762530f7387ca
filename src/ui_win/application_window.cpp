#include "ui_win/application_window.h"

#include "port/windows_text.h"
#include "texts/texts.h"
#include "ui_win/win_form.h"

namespace vr52 {
namespace {

constexpr wchar_t kClassName[] = L"VR52Application";

HWND FormWindow() {
    return Form1 != nullptr ? Form1->Handle() : nullptr;
}

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_ACTIVATE:
            // Activated from the task bar: the window it owns that was active last takes over.
            // A window hidden while minimised is not the last active one: then the main window.
            if (LOWORD(w) != WA_INACTIVE) {
                HWND popup = GetLastActivePopup(window);
                if (popup == window) popup = FormWindow();
                if (popup != nullptr && IsWindowVisible(popup) && IsWindowEnabled(popup)) {
                    SetActiveWindow(popup);
                }
            }
            return 0;
        case WM_SIZE: {
            // The main window is no pop-up, so the system leaves it on the screen when its owner
            // is minimised: it goes and comes with the task bar's button here.
            const HWND form = FormWindow();
            if (form == nullptr) return 0;
            // Hidden while minimised, or not shown yet after a minimised start.
            if (w == SIZE_MINIMIZED) {
                ShowWindow(form, SW_HIDE);
            } else if (!IsWindowVisible(form)) {
                ShowWindow(form, SW_SHOW);
                SetActiveWindow(form);
            }
            return 0;
        }
        case WM_CLOSE:
            // "Close window" on the task bar's button closes the main window, as its own close
            // button does.
            if (FormWindow() != nullptr) PostMessageW(FormWindow(), WM_CLOSE, 0, 0);
            return 0;
        default:
            return DefWindowProcW(window, message, w, l);
    }
}

}  // namespace

HWND CreateApplicationWindow() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = ApplicationProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hIconSm = windowClass.hIcon;
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    // No size: only its button on the task bar is seen.
    const HWND window =
        CreateWindowExW(0, kClassName, Wide(kApplicationTitle).c_str(),
                        WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                        GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                        nullptr, nullptr, instance, nullptr);
    if (window != nullptr) ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

}  // namespace vr52
