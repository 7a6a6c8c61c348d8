#pragma once
// Headless Wayland compositors of the test's own, each with a runtime folder of its own, for the
// real window under a real Wayland session: Weston (which leaves title bars to its clients), with
// an X server of its own if asked (XWayland, whose window manager frames X windows), sway
// (which draws its clients' title bars, xdg-decoration), and Mutter without X (GNOME's, which
// leaves title bars to its clients), shown in a window on an X server.

#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace vesparo::testing {

class HeadlessWeston {
public:
    // Starts Weston's headless backend, with XWayland when `withX`; `whyNot` says why not when it
    // cannot (check running()). With `xServer` (":93", say) Weston shows its 1024x768 output in a
    // window on that X server instead, where `xdotool` moves the pointer and clicks inside Wayland
    // windows. `scale` is the output's.
    explicit HeadlessWeston(std::string& whyNot, bool withX = false, const std::string& xServer = "", int scale = 1);
    ~HeadlessWeston() = default;   // the compositor ends with its ChildProcess
    HeadlessWeston(const HeadlessWeston&) = delete;
    HeadlessWeston& operator=(const HeadlessWeston&) = delete;

    bool running() const { return compositor_.held(); }
    // What a client needs: XDG_RUNTIME_DIR and WAYLAND_DISPLAY, and DISPLAY (":1", say) with X.
    const std::filesystem::path& runtimeDirectory() const { return runtime_.path(); }
    const std::string& socket() const { return socket_; }
    const std::string& xDisplay() const { return xDisplay_; }

private:
    TempDir runtime_;
    std::string socket_;
    std::string xDisplay_;
    ChildProcess compositor_;
};

class HeadlessSway {
public:
    // Starts sway's headless backend without XWayland. Sway refuses to run as root, so a test
    // run as root has it run as the unprivileged user nobody.
    explicit HeadlessSway(std::string& whyNot);
    ~HeadlessSway() = default;
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;

    bool running() const { return compositor_.held(); }
    // A runtime folder of the client's own (sway's may belong to nobody) and the compositor's
    // socket as an absolute path, which a client takes in WAYLAND_DISPLAY as it is.
    const std::filesystem::path& runtimeDirectory() const { return clientRuntime_.path(); }
    const std::string& socket() const { return socket_; }
    // How sway shows the window of the client with app id `appId`, as its layout tree says:
    // "<kind> <border> <title bar height> <width>x<height> <title>" ("floating_con normal 25
    // 333x334 Vesparo", say), or "" when it has no such window.
    std::string WindowOf(const std::string& appId) const;

private:
    TempDir runtime_;
    TempDir clientRuntime_;
    std::string socket_;
    std::string ipcSocket_;
    ChildProcess compositor_;
};

// Mutter as a Wayland compositor without XWayland, its 800x600 output in a window on the X server
// `xServer`, where xdotool moves the pointer and clicks inside Wayland windows; with a session bus
// of its own, which it needs.
class NestedMutter {
public:
    NestedMutter(std::string& whyNot, const std::string& xServer);
    ~NestedMutter() = default;   // the compositor ends before its bus
    NestedMutter(const NestedMutter&) = delete;
    NestedMutter& operator=(const NestedMutter&) = delete;

    bool running() const { return compositor_.held(); }
    const std::filesystem::path& runtimeDirectory() const { return runtime_.path(); }
    const std::string& socket() const { return socket_; }

private:
    TempDir runtime_;
    std::string socket_;
    ChildProcess bus_;
    ChildProcess compositor_;
};

}  // namespace vesparo::testing
