#pragma once
// What Qt's Wayland plugin must be told before the application object exists.

// Names the program after its desktop entry, so a compositor matches the window to the entry and
// its icon whatever the executable is called, and keeps the plugin from loading a GPU driver the
// window never uses. A choice the user made in the environment wins.
void PrepareForWayland();
