/*
 * Opens a short-lived connection, lets the registry callbacks set one flag during a single round
 * trip, and turns the outcome into a WaylandCompositor value.
 */
#include "qt/wayland_probe.h"

#include <cstring>
#include <wayland-client.h>

namespace {

// Runs once per announced global; `data` points to `decorates` in AskWaylandCompositor. The flag
// is never reset, so the order of globals is irrelevant.
void Announced(void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        *static_cast<bool*>(data) = true;
}

void Removed(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener = {Announced, Removed};

}  // namespace

WaylandCompositor AskWaylandCompositor()
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return WaylandCompositor::None;
    bool decorates = false;
    bool answered = false;
    if (wl_registry* registry = wl_display_get_registry(display)) {
        wl_registry_add_listener(registry, &kListener, &decorates);
        // One round trip: the registry announces every global before the compositor answers it.
        answered = wl_display_roundtrip(display) >= 0;
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
    // After a failed round trip the list may be incomplete, so a false `decorates` proves nothing.
    if (!answered)
        return WaylandCompositor::NotAsked;
    return decorates ? WaylandCompositor::DecoratesWindows : WaylandCompositor::LeavesDecorationToClients;
}
