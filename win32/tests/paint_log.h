#pragma once
// Counts the paints a control is asked for, from inside its window procedure.

#include <windows.h>

namespace vesparo::testing {

// What a control is asked to erase and paint, seen from inside its window procedure; one at a
// time.
class PaintLog {
public:
    explicit PaintLog(HWND control) : control_(control), painted_(CreateRectRgn(0, 0, 0, 0))
    {
        current_ = this;
        original_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PaintLog::Procedure)));
    }
    ~PaintLog()
    {
        SetWindowLongPtrW(control_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        DeleteObject(painted_);
        current_ = nullptr;
    }
    PaintLog(const PaintLog&) = delete;
    PaintLog& operator=(const PaintLog&) = delete;

    // Lets the control paint what it was asked to, as the message loop would.
    void Settle() const
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        UpdateWindow(control_);
    }
    void Forget()
    {
        Settle();
        paints = erases = 0;
        SetRectRgn(painted_, 0, 0, 0, 0);
    }
    // Whether what was painted is exactly `expected`.
    bool PaintedExactly(HRGN expected) const { return EqualRgn(painted_, expected) != FALSE; }

    int paints = 0;
    int erases = 0;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        PaintLog& log = *current_;
        if (message == WM_PAINT) {
            ++log.paints;
            HRGN update = CreateRectRgn(0, 0, 0, 0);
            if (GetUpdateRgn(window, update, FALSE) != ERROR)
                CombineRgn(log.painted_, log.painted_, update, RGN_OR);
            DeleteObject(update);
        } else if (message == WM_ERASEBKGND) {
            ++log.erases;
        }
        return CallWindowProcW(log.original_, window, message, wParam, lParam);
    }

    static inline PaintLog* current_ = nullptr;
    HWND control_;
    HRGN painted_;
    WNDPROC original_ = nullptr;
};

}  // namespace vesparo::testing
