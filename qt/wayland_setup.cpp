#include "qt/wayland_setup.h"

#include <QGuiApplication>
#include <QString>
#include <cstdlib>

#include "qt/platform_choice.h"
#include "qt/wayland_probe.h"

namespace {

std::optional<std::string> Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

bool PrepareForWayland()
{
    QGuiApplication::setDesktopFileName(QStringLiteral("vesparo"));

    const DisplayEnvironment environment{Variable("QT_QPA_PLATFORM"), Variable("QT_WAYLAND_DISABLE_WINDOWDECORATION"),
                                         Variable("DISPLAY"),         Variable("WAYLAND_DISPLAY"),
                                         Variable("WAYLAND_SOCKET"),  Variable("XDG_SESSION_TYPE")};
    if (!NeedsCompositorAnswer(environment))
        return false;
    // A socket handed over in WAYLAND_SOCKET is taken by the first connection made on it, which
    // must be Qt's.
    const WaylandCompositor compositor =
        environment.waylandSocket ? WaylandCompositor::NotAsked : AskWaylandCompositor();
    const DisplaySettings settings = ChooseDisplaySettings(environment, compositor);
    if (settings.qtPlatform)
        ::setenv("QT_QPA_PLATFORM", settings.qtPlatform->c_str(), 1);
    if (settings.disableDecoration)
        ::setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", settings.disableDecoration->c_str(), 1);
    return settings.ownTitleBar;
}
