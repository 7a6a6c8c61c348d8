#pragma once
// Form1, the program's one window, in plain Win32: the list, the Reset button, two labels and
// the timer that drives the refresh cycle.

#include <windows.h>

#include <memory>
#include <string>

#include "monitor/baseline.h"
#include "monitor/refresh_cycle.h"
#include "win32/list_box.h"

namespace vesparo {

class TForm1 final : private RefreshTimer {
public:
    static constexpr UINT kRefreshIntervalMs = 100;

    // Registers the window class and creates the window, hidden, with Timer1 running; null when
    // either fails.
    static std::unique_ptr<TForm1> Create(HINSTANCE instance, CycleSources sources = {});
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Shows the window with the focus on the list.
    void Show(int showCommand);
    // For the message loop, before translating a message: Tab moves the focus, and Space and
    // Return click the focused button, as in a dialog; Ctrl+C on the list copies its row. True
    // when the message was handled.
    bool TranslateDialogKeys(MSG& message);

    HWND Handle = nullptr;
    HWND ListBox1 = nullptr;
    HWND Button6 = nullptr;
    HWND Label1 = nullptr;
    HWND Label2 = nullptr;

private:
    TForm1() = default;
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND from Button6: its notification `code`.
    void Button6Notified(WORD code);
    // WM_NEXTDLGCTL: the focus to the control given, or to the next or previous in tab order.
    void MoveFocus(WPARAM wParam, LPARAM lParam);
    // WM_ACTIVATE: the focused control kept when the window goes inactive, and given the focus
    // back when it is activated again, unless minimized.
    void Activated(WORD state, bool minimized);

    void FormCreate();
    bool CreateControls(CycleSources sources);
    void Timer1Timer();
    void Button6Click();
    void ShowError(const std::string& message);

    // RefreshTimer: Timer1
    void Stop() override;
    void Start() override;

    // A size at 96 dots per inch on this screen.
    int Scaled(int size) const;
    RECT Scaled(RECT bounds) const;
    // WM_DPICHANGED: the fonts, controls and frame at `dpi`, the frame at `frame`.
    void ChangeDpi(int dpi, const RECT& frame);

    int dpi_ = 96;                // the screen's, when the window was made or last moved
    HFONT font_ = nullptr;
    HWND focus_ = nullptr;        // the control to give the focus back to on activation
    bool timerEnabled_ = false;
    bool heldBoxOpen_ = false;    // the box telling of a status file held by another program
    std::unique_ptr<ListBox> list_;
    BaselineState baseline_;
    std::unique_ptr<RefreshCycle> cycle_;
};

}  // namespace vesparo
