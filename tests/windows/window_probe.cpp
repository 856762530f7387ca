// Reads a running window program's windows through the Windows API, for the checks under Wine
// that drive the window with real input (scripts/test-windows-window.sh). Another process's
// controls are read with WM_GETTEXT: GetWindowText reads no control of another process.
//
//   window_probe controls CAPTION     every child: id, class, text, bounds in the client area
//   window_probe focus CAPTION        the control that has the keyboard focus
//   window_probe frame CAPTION        the window's outer rectangle on the screen, scroll bars
//   window_probe box TITLE [ok]       the text of the message box with TITLE; "ok" presses OK
//   window_probe owner CAPTION        the title of the window that owns it (its task bar button)
//   window_probe close CAPTION        asks the window to close, as its close button does
//   window_probe gone CAPTION         exit 0 once no window has CAPTION (waits up to 60 s)
//   window_probe nobox TITLE          exit 0 once no message box has TITLE (waits up to 60 s)
//
// Texts are printed as UTF-8. A window that does not come within 60 s is exit status 1.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
    return narrow;
}

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    return std::wstring(text, copied);
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

// The top-level window with this caption once it is shown, waited for up to 60 s: a window
// found while it is being made has neither its place nor its size yet.
HWND WaitForWindow(const std::wstring& caption, const wchar_t* windowClass, bool visible) {
    for (int i = 0; i < 600; ++i) {
        const HWND window = FindWindowW(windowClass, caption.c_str());
        if (window != nullptr && (!visible || IsWindowVisible(window))) return window;
        Sleep(100);
    }
    return nullptr;
}

BOOL CALLBACK PrintControl(HWND control, LPARAM parent) {
    RECT bounds{};
    GetWindowRect(control, &bounds);
    MapWindowPoints(nullptr, reinterpret_cast<HWND>(parent), reinterpret_cast<POINT*>(&bounds), 2);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    std::printf("%d %s %ld %ld %ld %ld %s%s%s|%s\n", GetDlgCtrlID(control),
                Utf8(ClassOf(control)).c_str(), bounds.left, bounds.top, bounds.right - bounds.left,
                bounds.bottom - bounds.top, (style & WS_TABSTOP) != 0 ? "tabstop," : "",
                SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED &&
                        Utf8(ClassOf(control)) == "Button"
                    ? "checked,"
                    : "",
                (style & WS_VISIBLE) != 0 ? "visible" : "hidden", Utf8(TextOf(control)).c_str());
    return TRUE;
}

// The first static text of a box (the message), skipping its icon.
BOOL CALLBACK FindBoxText(HWND control, LPARAM found) {
    if (ClassOf(control) != L"Static" || TextOf(control).empty()) return TRUE;
    *reinterpret_cast<HWND*>(found) = control;
    return FALSE;
}

}  // namespace

// Wide arguments: a caption in the ANSI code page would lose its Cyrillic letters.
int wmain(int argc, wchar_t** argv) {
    // Lines end in "\n" alone, for the shell that reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 3) {
        std::fputs(
            "usage: window_probe "
            "controls|focus|frame|box|owner|close|twoclicks|minimize|restore|shown|"
            "gone|nobox CAPTION [ok]\n",
            stderr);
        return 2;
    }
    const std::string command = Utf8(argv[1]);
    const std::wstring caption = argv[2];
    if (command == "gone" || command == "nobox") {
        // A message box is a dialog of the system's own class.
        const wchar_t* windowClass = command == "nobox" ? L"#32770" : nullptr;
        for (int i = 0; i < 600; ++i) {
            if (FindWindowW(windowClass, caption.c_str()) == nullptr) return 0;
            Sleep(100);
        }
        return 1;
    }
    // A message box is a dialog of the system's own class.
    // A minimised window is hidden, and is still there to be asked or restored.
    const HWND window = WaitForWindow(caption, command == "box" ? L"#32770" : nullptr,
                                      command != "shown" && command != "restore");
    if (window == nullptr) {
        std::fprintf(stderr, "no window '%s'\n", Utf8(caption).c_str());
        return 1;
    }
    if (command == "controls") {
        EnumChildWindows(window, PrintControl, reinterpret_cast<LPARAM>(window));
    } else if (command == "focus") {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ||
            info.hwndFocus == nullptr) {
            std::puts("none");
            return 1;
        }
        std::printf("%d %s|%s\n", GetDlgCtrlID(info.hwndFocus),
                    Utf8(ClassOf(info.hwndFocus)).c_str(), Utf8(TextOf(info.hwndFocus)).c_str());
    } else if (command == "frame") {
        RECT frame{};
        GetWindowRect(window, &frame);
        // Then the scroll bars shown: "-" for none, "h", "v" or "hv".
        // A window's scroll bar is shown while its style has it.
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        const bool h = (style & WS_HSCROLL) != 0;
        const bool v = (style & WS_VSCROLL) != 0;
        std::printf("%ld %ld %ld %ld %s\n", frame.left, frame.top, frame.right - frame.left,
                    frame.bottom - frame.top,
                    h && v ? "hv"
                    : h    ? "h"
                    : v    ? "v"
                           : "-");
    } else if (command == "box") {
        HWND text = nullptr;
        EnumChildWindows(window, FindBoxText, reinterpret_cast<LPARAM>(&text));
        std::printf("%s\n", text != nullptr ? Utf8(TextOf(text)).c_str() : "");
        if (argc > 3 && std::wstring(argv[3]) == L"ok") PostMessageW(window, WM_COMMAND, IDOK, 0);
    } else if (command == "owner") {
        const HWND owner = GetWindow(window, GW_OWNER);
        std::printf("%s\n", owner != nullptr ? Utf8(TextOf(owner)).c_str() : "");
    } else if (command == "close") {
        PostMessageW(window, WM_CLOSE, 0, 0);
    } else if (command == "twoclicks") {
        // Two clicks of the read button queued at once, as its notifications of them: the
        // second waits while the first runs. (Wine turns X input into messages only as the
        // program asks for them, so key presses cannot queue a second click behind a read.)
        const HWND button = GetDlgItem(window, 1000);
        for (int i = 0; i < 2; ++i) {
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
        }
    } else if (command == "minimize") {
        // As the title bar's button does.
        PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (command == "restore") {
        // As a click on the task bar's button does: to the window that owns the button.
        const HWND owner = GetWindow(window, GW_OWNER);
        PostMessageW(owner != nullptr ? owner : window, WM_SYSCOMMAND, SC_RESTORE, 0);
    } else if (command == "shown") {
        // The main window shown or hidden, then its owner minimised or not.
        const HWND owner = GetWindow(window, GW_OWNER);
        std::printf("%s %s\n", IsWindowVisible(window) ? "shown" : "hidden",
                    owner != nullptr && IsIconic(owner) ? "minimized" : "normal");
    } else {
        std::fprintf(stderr, "unknown command '%s'\n", command.c_str());
        return 2;
    }
    return 0;
}
