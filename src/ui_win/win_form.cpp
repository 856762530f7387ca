#include "ui_win/win_form.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "form/form_layout.h"
#include "form/window_placement.h"
#include "port/port_assignment.h"
#include "port/regional_settings.h"
#include "port/windows_text.h"
#include "protocol/errors.h"
#include "reader/read_command.h"
#include "texts/texts.h"
#include "ui/event_handler.h"
#include "ui/message_boxes.h"
#include "ui_win/dialog_template.h"

namespace vr52 {

TForm1* Form1 = nullptr;

namespace {

// Control ids: the design's row, and the port choices after them.
constexpr std::uint16_t kFirstControlId = 1000;
constexpr std::uint16_t kFirstPortChoiceId = 2000;

std::uint16_t ControlId(const FormControl& control) {
    const auto controls = FormControls();
    return static_cast<std::uint16_t>(kFirstControlId + (&control - controls.data()));
}

// The window font at a character height of `pixels`.
HFONT WindowFont(int pixels) {
    return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, Wide(kFormFontFace).c_str());
}

int TextHeight(HFONT font) {
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return metrics.tmHeight;
}

int TextWidth(HWND control, HFONT font) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    const HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), length, &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

int ScreenDensity() {
    const HDC dc = GetDC(nullptr);
    const int density = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return density > 0 ? density : kDesignPixelsPerInch;
}

// The full rectangle of the first monitor the system reports, task bar included.
BOOL CALLBACK TakeFirstMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* size = reinterpret_cast<std::optional<SIZE>*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    *size = SIZE{info.rcMonitor.right - info.rcMonitor.left,
                 info.rcMonitor.bottom - info.rcMonitor.top};
    return FALSE;
}

std::optional<SIZE> FirstMonitorSize() {
    std::optional<SIZE> size;
    EnumDisplayMonitors(nullptr, nullptr, TakeFirstMonitor, reinterpret_cast<LPARAM>(&size));
    return size;
}

DialogTemplate MakeTemplate() {
    // No WS_CLIPCHILDREN: the port group paints no face of its own, the dialog paints it.
    DialogTemplate dialog(WS_OVERLAPPEDWINDOW | DS_3DLOOK, Wide(kWindowCaption));
    std::vector<const FormControl*> ordered;
    for (const FormControl& control : FormControls()) ordered.push_back(&control);
    // Tab order first, then the labels, which take no focus, in the design's order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
        const unsigned left = static_cast<unsigned>(a->tabOrder);
        const unsigned right = static_cast<unsigned>(b->tabOrder);
        return left < right;
    });
    for (const FormControl* control : ordered) {
        const std::uint16_t id = ControlId(*control);
        const std::wstring caption = Wide(control->caption);
        switch (control->kind) {
            case FormControlKind::PortGroup: {
                dialog.Add({WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, id, L"BUTTON", caption});
                for (std::size_t i = 0; i < kPortChoices.size(); ++i) {
                    // The first choice opens the group and is its tab stop: the dialog manager
                    // moves the stop to whichever choice is selected.
                    const DWORD first = i == 0 ? WS_GROUP | WS_TABSTOP : 0;
                    dialog.Add({WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | first, 0,
                                static_cast<std::uint16_t>(kFirstPortChoiceId + i), L"BUTTON",
                                Wide(kPortChoices[i])});
                }
                break;
            }
            case FormControlKind::ReadButton:
                dialog.Add({WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON, 0, id,
                            L"BUTTON", caption});
                break;
            case FormControlKind::AddressEdit:
                dialog.Add({WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL,
                            WS_EX_CLIENTEDGE, id, L"EDIT", L""});
                break;
            case FormControlKind::ValueEdit:
                // Read-only boxes still take focus and let the user select and copy.
                dialog.Add(
                    {WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY,
                     WS_EX_CLIENTEDGE, id, L"EDIT", L""});
                break;
            case FormControlKind::Label:
                // No caption carries an accelerator: "&" is shown as it is.
                dialog.Add({WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX, 0, id,
                            L"STATIC", caption});
                break;
        }
    }
    return dialog;
}

}  // namespace

TForm1::TForm1(HWND owner) {
    DialogTemplate dialog = MakeTemplate();
    window_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                         static_cast<const DLGTEMPLATE*>(dialog.Data()), owner,
                                         DialogProc, reinterpret_cast<LPARAM>(this));
    if (window_ == nullptr)
        throw Exception("Cannot create the window: " + WindowsErrorText(GetLastError()));
    ApdComPort1.SetWhileClosing([this] { HandlePendingMessages(); });
}

void TForm1::HandlePendingMessages() {
    // Bounded, so that a window posting without end cannot hold the closing.
    MSG message;
    for (int handled = 0; handled < 256 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
         ++handled) {
        if (message.message == WM_QUIT) {
            // For the main loop, which ends on it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (window_ != nullptr && IsDialogMessageW(window_, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

TForm1::~TForm1() {
    if (window_ != nullptr) DestroyWindow(window_);
    if (font_ != nullptr) DeleteObject(font_);
    if (editBackground_ != nullptr) DeleteObject(editBackground_);
}

INT_PTR CALLBACK TForm1::DialogProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_INITDIALOG) {
        auto* form = reinterpret_cast<TForm1*>(l);
        SetWindowLongPtrW(window, DWLP_USER, l);
        form->window_ = window;
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, DWLP_USER));
    return form != nullptr ? form->OnMessage(message, w, l) : FALSE;
}

INT_PTR TForm1::OnMessage(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_INITDIALOG: {
            std::map<std::string_view, HWND*> members = {
                {"btRead", &btRead}, {"rgPort", &rgPort}, {"txNumPrib", &txNumPrib},
                {"Label1", &Label1}, {"txTime", &txTime}, {"txV", &txV},
                {"txQ", &txQ},       {"txT", &txT},       {"Label2", &Label2},
                {"Label3", &Label3}, {"Label4", &Label4}, {"Label5", &Label5},
                {"Label6", &Label6}, {"Label7", &Label7}, {"txP", &txP},
                {"txF", &txF}};
            for (const FormControl& control : FormControls()) {
                *members.at(control.name) = GetDlgItem(window_, ControlId(control));
            }
            for (std::size_t i = 0; i < portChoices_.size(); ++i) {
                portChoices_[i] = GetDlgItem(window_, static_cast<int>(kFirstPortChoiceId + i));
            }
            SendMessageW(portChoices_[0], BM_SETCHECK, BST_CHECKED, 0);
            for (HWND edit : {txNumPrib, txTime, txV, txQ, txT, txP, txF}) {
                // No length limit but the system's.
                SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
            }
            editBackground_ = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
            const HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
            SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
            SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
            SetDensity(ScreenDensity());
            SetWindowPos(window_, nullptr, kFormDesignedLeft, kFormDesignedTop, kFormOuterWidth,
                         kFormOuterHeight, SWP_NOZORDER | SWP_NOACTIVATE);
            // The dialog manager puts the focus on the first tab stop: the selected port.
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(w) == ControlId(*FindFormControl("btRead")) && HIWORD(w) == BN_CLICKED) {
                btReadClick();
            }
            // Enter (IDOK) and Esc (IDCANCEL) do nothing: only the button reads.
            return TRUE;
        case WM_CTLCOLORSTATIC: {
            // A read-only box keeps an edit box's window colour: its text can be selected and
            // copied like any box's. Labels keep the face's.
            const auto control = reinterpret_cast<HWND>(l);
            wchar_t windowClass[8] = {};
            GetClassNameW(control, windowClass, 8);
            if (lstrcmpiW(windowClass, L"EDIT") != 0) return FALSE;
            SetBkColor(reinterpret_cast<HDC>(w), GetSysColor(COLOR_WINDOW));
            return reinterpret_cast<INT_PTR>(editBackground_);
        }
        case WM_SIZE:
            UpdateScrollBars();
            return FALSE;
        case WM_HSCROLL:
        case WM_VSCROLL: {
            const int bar = message == WM_HSCROLL ? SB_HORZ : SB_VERT;
            SCROLLINFO info{};
            info.cbSize = sizeof(info);
            info.fMask = SIF_ALL;
            GetScrollInfo(window_, bar, &info);
            int position = info.nPos;
            const int line = scale_.Of(kFormDesignTextHeight);
            switch (LOWORD(w)) {
                case SB_LINEUP:
                    position -= line;
                    break;
                case SB_LINEDOWN:
                    position += line;
                    break;
                case SB_PAGEUP:
                    position -= static_cast<int>(info.nPage);
                    break;
                case SB_PAGEDOWN:
                    position += static_cast<int>(info.nPage);
                    break;
                case SB_THUMBTRACK:
                case SB_THUMBPOSITION:
                    position = info.nTrackPos;
                    break;
                case SB_TOP:
                    position = info.nMin;
                    break;
                case SB_BOTTOM:
                    position = info.nMax;
                    break;
                default:
                    break;
            }
            ScrollTo(bar, position);
            return TRUE;
        }
        case WM_SYSCOMMAND:
            // Minimised, the application's window takes the window along, as its task bar
            // button stands for both.
            if ((w & 0xFFF0) == SC_MINIMIZE && GetWindow(window_, GW_OWNER) != nullptr) {
                ShowWindow(GetWindow(window_, GW_OWNER), SW_MINIMIZE);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            Close();
            return TRUE;
        case WM_DESTROY:
            PostQuitMessage(0);
            return FALSE;
        default:
            return FALSE;
    }
}

void TForm1::Close() {
    // The read holds the port and may still show a box: the close waits for its end.
    if (readDepth_ > 0) {
        closeAsked_ = true;
        return;
    }
    DestroyWindow(window_);
    window_ = nullptr;
}

void TForm1::SetDensity(int pixelsPerInch) {
    const HFONT design = WindowFont(kFormFontPixels);
    const HFONT font = WindowFont(WindowFontPixelSize(pixelsPerInch));
    // The system's text height of the design font stands for the design's 16 pixels.
    scale_ = LayoutScale(TextHeight(font), TextHeight(design));
    DeleteObject(design);
    for (const FormControl& control : FormControls()) {
        const HWND item = GetDlgItem(window_, ControlId(control));
        SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        DesignedBounds bounds = scale_.Bounds(control.bounds);
        // Labels size themselves to their text.
        if (control.kind == FormControlKind::Label) bounds.width = TextWidth(item, font);
        MoveWindow(item, bounds.left - scrolledX_, bounds.top - scrolledY_, bounds.width,
                   bounds.height, FALSE);
        if (control.kind != FormControlKind::PortGroup) continue;
        // The choices are the dialog's children too, placed inside the group's frame.
        for (std::size_t i = 0; i < portChoices_.size(); ++i) {
            SendMessageW(portChoices_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            const DesignedBounds choice =
                PortChoiceBounds(bounds.width, bounds.height, scale_,
                                 static_cast<int>(portChoices_.size()), static_cast<int>(i));
            MoveWindow(portChoices_[i], bounds.left + choice.left - scrolledX_,
                       bounds.top + choice.top - scrolledY_, choice.width, choice.height, FALSE);
        }
    }
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
    InvalidateRect(window_, nullptr, TRUE);
    UpdateScrollBars();
}

void TForm1::UpdateScrollBars() {
    RECT client{};
    GetClientRect(window_, &client);
    const DesignedBounds extent = FormControlsExtent();
    const std::pair<int, int> bars[] = {{SB_HORZ, scale_.Of(extent.width)},
                                        {SB_VERT, scale_.Of(extent.height)}};
    for (const auto& [bar, length] : bars) {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = 0;
        info.nMax = length - 1;
        // A page as large as the extent hides the bar.
        info.nPage = static_cast<UINT>(bar == SB_HORZ ? client.right : client.bottom);
        SetScrollInfo(window_, bar, &info, TRUE);
        ScrollTo(bar, bar == SB_HORZ ? scrolledX_ : scrolledY_);
    }
}

void TForm1::ScrollTo(int bar, int position) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(window_, bar, &info, TRUE);
    // The system keeps the position within the range that the page leaves.
    GetScrollInfo(window_, bar, &info);
    int& scrolled = bar == SB_HORZ ? scrolledX_ : scrolledY_;
    const int by = scrolled - info.nPos;
    if (by == 0) return;
    scrolled = info.nPos;
    ScrollWindowEx(window_, bar == SB_HORZ ? by : 0, bar == SB_VERT ? by : 0, nullptr, nullptr,
                   nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
}

void TForm1::FormCreate() {
    RunEventHandler([this] {
        const std::optional<SIZE> monitor = FirstMonitorSize();
        if (!monitor) throw Exception(kNoMonitorMessage);
        const WindowPosition position =
            CentredWindowPosition(monitor->cx, monitor->cy, kFormOuterWidth, kFormOuterHeight);
        SetWindowPos(window_, nullptr, position.left, position.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

void TForm1::btReadClick() {
    ++readDepth_;
    RunEventHandler([this] {
        // A port assigned with its adapter's echo skips it, as the command line does.
        const ReadSettings settings{kReplyTimeout, CurrentDecimalSeparator(),
                                    AssignedPortEchoes(PortNumber())};
        const ReadOutcome outcome =
            vr52::btReadClick(*this, ApdComPort1, PortNumber(), AddressText(), settings);
        // Raised once the port is closed, for the error box.
        if (outcome.error) std::rethrow_exception(outcome.error);
    });
    --readDepth_;
    if (readDepth_ == 0 && closeAsked_) {
        closeAsked_ = false;
        Close();
    }
}

int TForm1::PortNumber() const {
    for (std::size_t i = 0; i < portChoices_.size(); ++i) {
        if (SendMessageW(portChoices_[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
            return static_cast<int>(i) + 1;
        }
    }
    return 1;
}

std::string TForm1::AddressText() const {
    const int length = GetWindowTextLengthW(txNumPrib);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(txNumPrib, text.data(), length + 1);
    return Narrow(text.data(), static_cast<std::size_t>(got));
}

HWND TForm1::FieldEdit(ReadingField field) const {
    for (const FormControl& control : FormControls()) {
        if (control.kind == FormControlKind::ValueEdit && control.field == field) {
            return GetDlgItem(window_, ControlId(control));
        }
    }
    return nullptr;
}

void TForm1::SetFieldText(ReadingField field, const std::string& text) {
    SetWindowTextW(FieldEdit(field), Wide(text).c_str());
    // Shown at once: the read goes on without handling window messages.
    UpdateWindow(FieldEdit(field));
}

void TForm1::ShowMessage(const std::string& text) {
    ShowMessageBox(text);
}

}  // namespace vr52
