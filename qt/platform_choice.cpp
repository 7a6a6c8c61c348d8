#include "qt/platform_choice.h"

namespace {

bool Given(const std::optional<std::string>& variable) { return variable && !variable->empty(); }

// Qt reads QT_QPA_PLATFORM as a list tried in order ("wayland;xcb"); the first entry is what runs
// when it can.
bool StartsOnWayland(const std::string& platforms) { return platforms.rfind("wayland", 0) == 0; }

}  // namespace

bool NeedsCompositorAnswer(const DisplayEnvironment& environment)
{
    if (environment.disableDecoration)   // any value, empty too: Qt reads it, the user chose
        return false;
    if (Given(environment.qtPlatform))
        return StartsOnWayland(*environment.qtPlatform);
    // Qt 6.4 starts on Wayland when a compositor is named, or the session says it is Wayland's;
    // otherwise on X11.
    return Given(environment.waylandDisplay) || environment.waylandSocket.has_value() ||
           environment.sessionType == "wayland";
}

DisplaySettings ChooseDisplaySettings(const DisplayEnvironment& environment, WaylandCompositor compositor)
{
    if (!NeedsCompositorAnswer(environment))
        return {};
    // Qt's own title bar costs a GPU driver's memory (Qt loads its EGL integration to draw it) and
    // offers maximize even on a fixed-size window, so it is the last resort: a compositor's frame
    // comes first, then the X server's window manager.
    switch (compositor) {
    case WaylandCompositor::DecoratesWindows:
        return {std::nullopt, "1"};
    case WaylandCompositor::None:
        return {};
    case WaylandCompositor::LeavesDecorationToClients:
    case WaylandCompositor::NotAsked:
        break;
    }
    if (!Given(environment.qtPlatform) && Given(environment.display))
        // X11 first, and Wayland with Qt's title bar should that X server not answer.
        return {"xcb;wayland", std::nullopt};
    return {};
}
