#include "qt/wayland_setup.h"

#include <QGuiApplication>
#include <QString>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <wayland-client.h>

#include "qt/platform_choice.h"
#include "qt/vesparo_application.h"
#include "qt/wayland_probe.h"

namespace {

// Keeps unset apart from empty: `DISPLAY=` gives an optional holding "", an absent DISPLAY gives
// nullopt.
std::optional<std::string> Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// libwayland writes its errors straight to standard error ("error: XDG_RUNTIME_DIR is invalid or
// not set in the environment."), once for the compositor's question and once for Qt's connection:
// during start-up the first is the reason in the program's one line instead.
void WaylandMessage(const char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    char line[512];
    const int length = std::vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    std::string message = length > 0 ? line : "";
    if (message.rfind("error: ", 0) == 0)
        message.erase(0, 7);
    if (!KeepAsStartupReason(message)) {
        std::vfprintf(stderr, format, arguments);
        std::fflush(stderr);
    }
}

}  // namespace

bool PrepareForWayland()
{
    wl_log_set_handler_client(WaylandMessage);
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
