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
    // Qt's own title bar is never chosen: it costs a GPU driver's memory (Qt 6.4 draws it only
    // with its EGL integration) and offers maximize on a fixed-size window, which a compositor
    // that holds clients to the protocol (Weston) answers by ending the program. Where the
    // compositor draws no frame the window draws its own, at the output's scale; under XWayland a
    // scaled GNOME session would show an upscaled, blurred window instead.
    switch (compositor) {
    case WaylandCompositor::DecoratesWindows:
        return {std::nullopt, "1", false};
    case WaylandCompositor::None:
        return {};
    case WaylandCompositor::LeavesDecorationToClients:
        return {std::nullopt, "1", true};
    case WaylandCompositor::NotAsked:
        break;
    }
    // A socket handed over, so what the compositor offers is not known: X11 when an X server is
    // at hand, where the window manager frames the window whatever the compositor does, and on
    // Wayland the window's own bar.
    if (!Given(environment.qtPlatform) && Given(environment.display))
        return {"xcb;wayland", "1", true};
    return {std::nullopt, "1", true};
}
