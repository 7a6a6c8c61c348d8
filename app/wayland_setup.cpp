#include "app/wayland_setup.h"

#include <QGuiApplication>
#include <QString>
#include <cstdlib>

void PrepareForWayland()
{
    QGuiApplication::setDesktopFileName(QStringLiteral("vesparo"));

    // A widget window draws into shared-memory buffers in any case. Qt 6.4 loads its EGL client
    // integration (Mesa and LLVM, about 50 MB resident) only to learn whether it may draw a title
    // bar of its own, and that title bar offers maximize and restore even on a fixed-size window.
    // Without it, a compositor that decorates windows itself (xdg-decoration) draws the frame for
    // the stated fixed size; one that leaves decoration to its clients shows no title bar.
    ::setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 0);
}
