#pragma once
// Where the window goes: at its stored position when it fits the desktop's work area there,
// otherwise moved, as little as it takes, onto it.

#include <windows.h>

#include <algorithm>

namespace vesparo {

// `window` moved so that it lies within `workArea`: pushed left and up where it runs off the
// right or the bottom, then right and down where it runs off the left or the top, so that a
// window larger than the work area shows its top left corner, where its title bar is.
inline RECT FitOnWorkArea(RECT window, const RECT& workArea)
{
    const LONG width = window.right - window.left;
    const LONG height = window.bottom - window.top;
    const LONG left = std::max(workArea.left, std::min(window.left, workArea.right - width));
    const LONG top = std::max(workArea.top, std::min(window.top, workArea.bottom - height));
    return RECT{left, top, left + width, top + height};
}

// The work area of the monitor nearest to `window`: the desktop less the task bar and the
// other bars docked at its edges.
inline RECT WorkAreaNear(const RECT& window)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &monitor) != FALSE)
        return monitor.rcWork;
    RECT workArea{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0) != FALSE)
        return workArea;
    return window;
}

}  // namespace vesparo
