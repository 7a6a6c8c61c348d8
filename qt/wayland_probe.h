#pragma once
// Asks the Wayland compositor a client would reach (WAYLAND_DISPLAY, or its default) whether it
// draws its clients' title bars, by reading its registry once over a connection of its own.

#include "qt/platform_choice.h"

WaylandCompositor AskWaylandCompositor();
