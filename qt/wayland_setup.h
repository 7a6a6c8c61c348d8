#pragma once
// What Qt's platform plugins must be told before the application object exists.

// Names the program after its desktop entry, so a compositor matches the window to the entry and
// its icon whatever the executable is called, and chooses the display platform so that the window
// has a title bar with its caption, close and minimize wherever it runs (platform_choice.h). The
// compositor is asked what it offers only when the user's environment leaves the choice open.
// True when the window is to draw its own title bar, should it come up on Wayland.
bool PrepareForWayland();
