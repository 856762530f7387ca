#include "ui_win/application_window.h"

#include "port/windows_text.h"
#include "texts/texts.h"
#include "ui_win/win_form.h"

namespace vr52 {
namespace {

constexpr wchar_t kClassName[] = L"VR52Application";

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_ACTIVATE:
            // Activated from the task bar: the window it owns that was active last takes over.
            if (LOWORD(w) != WA_INACTIVE) {
                const HWND popup = GetLastActivePopup(window);
                if (popup != window && IsWindowVisible(popup) && IsWindowEnabled(popup)) {
                    SetActiveWindow(popup);
                }
            }
            return 0;
        case WM_CLOSE:
            // "Close window" on the task bar's button closes the main window, as its own close
            // button does.
            if (Form1 != nullptr && Form1->Handle() != nullptr) {
                PostMessageW(Form1->Handle(), WM_CLOSE, 0, 0);
            }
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
