#pragma once
// Where the window goes on Linux: at its stored position when it fits the screen's available
// area there, otherwise moved, as little as it takes, onto it. At a larger scale the stored
// position grows with the window and would put it partly off a small screen.

#include <QRect>
#include <algorithm>

// `window` moved so that it lies within `available`: pushed left and up where it runs off the
// right or the bottom, then right and down where it runs off the left or the top, so that a
// window larger than the area shows its top left corner, where its title bar is.
inline QRect FitOnScreen(const QRect& window, const QRect& available)
{
    const int left = std::max(available.left(), std::min(window.left(), available.right() + 1 - window.width()));
    const int top = std::max(available.top(), std::min(window.top(), available.bottom() + 1 - window.height()));
    return QRect(left, top, window.width(), window.height());
}
