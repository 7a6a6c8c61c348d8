#pragma once
// Which of Qt's display platforms the window uses, and whether Qt draws a title bar of its own on
// Wayland: chosen from the environment and from what the Wayland compositor offers, so that the
// window always has a caption, a close and a minimize control, and no maximize.

#include <optional>
#include <string>

// What the compositor that WAYLAND_DISPLAY (or its default) names told a client that asked.
enum class WaylandCompositor {
    None,                  // nothing answers there: Qt falls back to X11, if an X server is at hand
    DecoratesWindows,      // it offers server-side decorations (zxdg_decoration_manager_v1)
    LeavesDecorationToClients,
    NotAsked,              // not asked, or no answer: what it offers is not known
};

// The variables the choice reads; nullopt for one that is not set.
struct DisplayEnvironment {
    std::optional<std::string> qtPlatform;            // QT_QPA_PLATFORM
    std::optional<std::string> disableDecoration;     // QT_WAYLAND_DISABLE_WINDOWDECORATION
    std::optional<std::string> display;               // DISPLAY
    std::optional<std::string> waylandDisplay;        // WAYLAND_DISPLAY
    std::optional<std::string> waylandSocket;         // WAYLAND_SOCKET
    std::optional<std::string> sessionType;           // XDG_SESSION_TYPE
};

// What to set before the application object exists; nullopt leaves a variable as it is.
struct DisplaySettings {
    std::optional<std::string> qtPlatform;
    std::optional<std::string> disableDecoration;
    // Should the window come up on Wayland, it draws its own title bar (title_bar.h).
    bool ownTitleBar = false;

    bool operator==(const DisplaySettings&) const = default;
};

// Whether the choice depends on asking the compositor at all: not when the user chose, nor where
// Qt starts on X11 in any case.
bool NeedsCompositorAnswer(const DisplayEnvironment& environment);

DisplaySettings ChooseDisplaySettings(const DisplayEnvironment& environment, WaylandCompositor compositor);
