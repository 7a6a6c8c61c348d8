#include "win32/main_window.h"

#include <cstdio>

#include "win32/list_copy.h"
#include "win32/resource.h"
#include "win32/work_area.h"
#include "text/windows/utf16.h"

namespace vesparo {

namespace {

constexpr wchar_t kClassName[] = L"TForm1";
constexpr wchar_t kCaption[] = L"Vesparo";
constexpr int kLeft = 274;
constexpr int kTop = 261;
constexpr int kClientWidth = 333;
constexpr int kClientHeight = 334;
// A single fixed border with the system menu and the minimize box: no maximize box and no
// sizing border, so the window can be neither maximized nor resized.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;

constexpr UINT_PTR kTimer1 = 1;
// Neither IDOK nor IDCANCEL: Return on the list and Escape send those, and must click nothing.
constexpr int kListBox1Id = 101;
constexpr int kButton6Id = 106;
constexpr int kLabel1Id = 111;
constexpr int kLabel2Id = 112;
constexpr int kItemHeight = 13;
// "MS Sans Serif" at height -10: 8 point at 96 dots per inch.
constexpr int kFontHeightAt96Dpi = 10;
// The sizes above are those at 96 dots per inch. On a screen of more, the font grows with it,
// and so must the window, its controls and the rows, or the larger text is cut off.
constexpr int kDesignDpi = 96;

// Left, top, width and height at 96 dots per inch.
constexpr RECT kListBox1Bounds{7, 37, 306, 195};
constexpr RECT kButton6Bounds{7, 11, 306, 20};
constexpr RECT kLabel1Bounds{8, 240, 32, 13};
constexpr RECT kLabel2Bounds{8, 256, 32, 13};

int ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignDpi;
}

void Report(const std::string& message)
{
    std::string line = "vesparo: ";
    line += message;
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    OutputDebugStringW(Utf16FromUtf8(line).c_str());
}

HFONT CreateFormFont(int dpi)
{
    return CreateFontW(-MulDiv(kFontHeightAt96Dpi, dpi, kDesignDpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

HWND CreateControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle,
                   int id, RECT bounds, HFONT font)
{
    HWND control = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, bounds.left, bounds.top,
                                   bounds.right, bounds.bottom, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (control != nullptr && font != nullptr)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

}  // namespace

std::unique_ptr<TForm1> TForm1::Create(HINSTANCE instance, CycleSources sources)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &TForm1::WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_VESPARO));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_VESPARO), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));   // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = kClassName;
    // A second window in one process (the tests make several) finds the class there already.
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;

    std::unique_ptr<TForm1> form(new TForm1);
    form->dpi_ = ScreenDpi();
    RECT frame{0, 0, form->Scaled(kClientWidth), form->Scaled(kClientHeight)};
    AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
    // The stored position, unless the window, grown with the screen's dots per inch, would run
    // off the work area there.
    RECT placed{kLeft, kTop, kLeft + frame.right - frame.left, kTop + frame.bottom - frame.top};
    placed = FitOnWorkArea(placed, WorkAreaNear(placed));
    CreateWindowExW(kExStyle, kClassName, kCaption, kStyle, placed.left, placed.top, placed.right - placed.left,
                    placed.bottom - placed.top, nullptr, nullptr, instance, form.get());
    if (form->Handle == nullptr || !form->CreateControls(std::move(sources)))
        return nullptr;
    // The window's own icon, which the title bar and the task bar show.
    SendMessageW(form->Handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(windowClass.hIcon));
    SendMessageW(form->Handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(windowClass.hIconSm));
    form->FormCreate();
    form->Start();
    return form;
}

TForm1::~TForm1()
{
    if (Handle != nullptr)
        DestroyWindow(Handle);
    if (font_ != nullptr)
        DeleteObject(font_);
}

void TForm1::Show(int showCommand)
{
    ShowWindow(Handle, showCommand);
    UpdateWindow(Handle);
    if (IsWindowVisible(Handle) && !IsIconic(Handle))
        SetFocus(focus_);
}

bool TForm1::TranslateDialogKeys(MSG& message)
{
    if (Handle == nullptr)
        return false;
    // Ctrl+C copies the list's row; the list itself would take it for a search by first letter.
    if (message.message == WM_KEYDOWN && message.wParam == 'C' && message.hwnd == ListBox1 &&
        GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
        CopySelectedRow(Handle, ListBox1);
        return true;
    }
    return IsDialogMessageW(Handle, &message) != FALSE;
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->Handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->Handle = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return form->Dispatch(message, wParam, lParam);
}

LRESULT TForm1::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        // A tick may already wait in the queue when the cycle stops the timer; it must not run
        // a cycle once refreshing has stopped.
        if (wParam == kTimer1 && timerEnabled_)
            Timer1Timer();
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kButton6Id && reinterpret_cast<HWND>(lParam) == Button6)
            Button6Notified(HIWORD(wParam));
        return 0;
    case DM_GETDEFID:
        if (GetFocus() == Button6)
            return MAKELRESULT(kButton6Id, DC_HASDEFID);
        return 0;
    case WM_NEXTDLGCTL:
        MoveFocus(wParam, lParam);
        return 0;
    case WM_ACTIVATE:
        Activated(LOWORD(wParam), HIWORD(wParam) != 0);
        return 0;
    case WM_SETFOCUS:
        SetFocus(focus_);
        return 0;
    // ListBox1 draws its own rows (its symbols on a ground of their own), as a plain list box
    // draws them otherwise; it asks for its rows' height while it is being made.
    case WM_MEASUREITEM:
        if (wParam == kListBox1Id) {
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(Scaled(kItemHeight));
            return TRUE;
        }
        return DefWindowProcW(Handle, message, wParam, lParam);
    case WM_DRAWITEM:
        if (wParam == kListBox1Id && list_ != nullptr) {
            list_->DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        return DefWindowProcW(Handle, message, wParam, lParam);
    // From the list, for a right click or the menu key, which its own window procedure hands on.
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == ListBox1 && list_ != nullptr) {
            ShowCopyMenu(Handle, ListBox1, *list_, lParam);
            return 0;
        }
        return DefWindowProcW(Handle, message, wParam, lParam);
    case WM_DPICHANGED:
        ChangeDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_DESTROY:
        Stop();
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(Handle, message, wParam, lParam);
    }
}

void TForm1::Button6Notified(WORD code)
{
    switch (code) {
    case BN_CLICKED:
        Button6Click();
        break;
    // The focused button is the default one, so that Return clicks it.
    case BN_SETFOCUS:
        SendMessageW(Button6, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        break;
    case BN_KILLFOCUS:
        SendMessageW(Button6, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        break;
    default:
        break;
    }
}

void TForm1::MoveFocus(WPARAM wParam, LPARAM lParam)
{
    // Sent by IsDialogMessageW for Tab and Shift+Tab; a window that is not a dialog moves the
    // focus itself.
    HWND next = LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                    : GetNextDlgTabItem(Handle, GetFocus(), wParam != 0 ? TRUE : FALSE);
    if (next != nullptr)
        SetFocus(next);
}

void TForm1::Activated(WORD state, bool minimized)
{
    if (state == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(Handle, focus))
            focus_ = focus;
    } else if (!minimized) {
        SetFocus(focus_);
    }
}

int TForm1::Scaled(int size) const { return MulDiv(size, dpi_, kDesignDpi); }

RECT TForm1::Scaled(RECT bounds) const
{
    return RECT{Scaled(bounds.left), Scaled(bounds.top), Scaled(bounds.right), Scaled(bounds.bottom)};
}

void TForm1::ChangeDpi(int dpi, const RECT& frame)
{
    // The manifest makes the program aware of each monitor's dots per inch: moved to a screen
    // of other dots per inch, the window is not stretched by the system but drawn anew there,
    // at the sizes it has at that setting from the start.
    if (dpi <= 0)
        return;
    HFONT font = CreateFormFont(dpi);
    if (font == nullptr)
        return;
    dpi_ = dpi;
    const struct {
        HWND control;
        RECT bounds;
    } controls[] = {{ListBox1, kListBox1Bounds}, {Button6, kButton6Bounds}, {Label1, kLabel1Bounds},
                    {Label2, kLabel2Bounds}};
    for (const auto& [control, bounds] : controls) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        const RECT scaled = Scaled(bounds);
        SetWindowPos(control, nullptr, scaled.left, scaled.top, scaled.right, scaled.bottom,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SendMessageW(ListBox1, LB_SETITEMHEIGHT, 0, Scaled(kItemHeight));
    if (list_ != nullptr)
        list_->FontChanged();
    // The controls have let go of the old font.
    DeleteObject(font_);
    font_ = font;
    // The frame Windows proposes for the new setting, which keeps the window under the pointer.
    SetWindowPos(Handle, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(Handle, nullptr, TRUE);
}

bool TForm1::CreateControls(CycleSources sources)
{
    font_ = CreateFormFont(dpi_);
    // Created in tab order: the list first, then the button.
    ListBox1 = CreateControl(Handle, L"LISTBOX", L"",
                             WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                                 LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                             WS_EX_CLIENTEDGE,
                             kListBox1Id, Scaled(kListBox1Bounds), font_);
    Button6 = CreateControl(Handle, L"BUTTON", L"Reset", WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, 0, kButton6Id,
                            Scaled(kButton6Bounds), font_);
    Label1 = CreateControl(Handle, L"STATIC", L"Label1", SS_LEFT | SS_NOPREFIX, 0, kLabel1Id, Scaled(kLabel1Bounds),
                           font_);
    Label2 = CreateControl(Handle, L"STATIC", L"Label2", SS_LEFT | SS_NOPREFIX, 0, kLabel2Id, Scaled(kLabel2Bounds),
                           font_);
    if (ListBox1 == nullptr || Button6 == nullptr || Label1 == nullptr || Label2 == nullptr)
        return false;
    // After the font, which sets the height from the font's own.
    SendMessageW(ListBox1, LB_SETITEMHEIGHT, 0, Scaled(kItemHeight));
    focus_ = ListBox1;

    list_ = std::make_unique<ListBox>(ListBox1);
    cycle_ = std::make_unique<RefreshCycle>(*list_, static_cast<RefreshTimer&>(*this), baseline_, std::move(sources));
    return true;
}

void TForm1::FormCreate() {}

void TForm1::Timer1Timer()
{
    const CycleOutcome outcome = cycle_->Run();
    switch (outcome.end) {
    case CycleEnd::Refreshed:
        break;
    case CycleEnd::NoLibrary:
        Report(outcome.message);
        break;
    case CycleEnd::NoFunction:
        Report(outcome.message);
        SendMessageW(Handle, WM_CLOSE, 0, 0);
        break;
    case CycleEnd::StatusFileFailed:
        Report(outcome.message);
        ShowError(outcome.message);
        break;
    case CycleEnd::StatusFileHeld:
        Report(outcome.message);
        // Refreshing goes on, inside the box's own message loop too: a second hold while the
        // box is still up gets none of its own.
        if (!heldBoxOpen_) {
            heldBoxOpen_ = true;
            ShowError(outcome.message);
            heldBoxOpen_ = false;
        }
        break;
    }
}

void TForm1::Button6Click() { ToggleResetMode(baseline_); }

void TForm1::ShowError(const std::string& message)
{
    // A failed cycle has stopped the timer for good, so no second failure's box can follow.
    MessageBoxW(Handle, Utf16FromUtf8(message).c_str(), kCaption, MB_OK | MB_ICONERROR);
}

void TForm1::Stop()
{
    timerEnabled_ = false;
    if (Handle != nullptr)
        KillTimer(Handle, kTimer1);
}

void TForm1::Start()
{
    // Setting a running timer again starts a full new interval.
    if (SetTimer(Handle, kTimer1, kRefreshIntervalMs, nullptr) != 0)
        timerEnabled_ = true;
}

}  // namespace vesparo
