// The real program in Wayland sessions of the test's own (headless Weston, with and without
// XWayland, and sway), seen from where the compositor and the user see it: the requests it sends,
// the frame it gets, the clicks on its title bar, its status file, its standard error and the
// libraries it maps. And the choice of display platform behind the frame, case by case.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "qt/platform_choice.h"
#include "tests/support/command_output.h"
#include "tests/support/netns.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/veth_pair.h"
#include "tests/support/weston.h"
#include "tests/support/xvfb.h"

using namespace std::chrono_literals;
using vesparo::testing::HeadlessSway;
using vesparo::testing::HeadlessWeston;
using vesparo::testing::NestedMutter;
using vesparo::testing::NetworkNamespace;
using vesparo::testing::PairStatus;
using vesparo::testing::Program;
namespace fs = std::filesystem;

// Starts a compositor for the rest of the test, or skips it with the reason.
#define VESPARO_START_COMPOSITOR(Kind, variable, ...)   \
    std::string variable##WhyNot;                       \
    Kind variable(variable##WhyNot __VA_OPT__(,) __VA_ARGS__); \
    if (!variable.running())                            \
        GTEST_SKIP() << "no headless Wayland session: " << variable##WhyNot
#define VESPARO_START_WESTON(variable, ...) VESPARO_START_COMPOSITOR(HeadlessWeston, variable, __VA_ARGS__)
#define VESPARO_START_SWAY(variable) VESPARO_START_COMPOSITOR(HeadlessSway, variable)

namespace {

using Environment = std::map<std::string, std::optional<std::string>>;

// A session as a user's desktop has it: no platform or title bar chosen in the environment.
template <typename Compositor>
Environment OnWayland(const Compositor& compositor)
{
    return {{"QT_QPA_PLATFORM", std::nullopt},
            {"QT_WAYLAND_DISABLE_WINDOWDECORATION", std::nullopt},
            {"WAYLAND_DISPLAY", compositor.socket()},
            {"XDG_RUNTIME_DIR", compositor.runtimeDirectory().string()},
            {"DISPLAY", std::nullopt}};
}

std::string Output(const std::string& command) { return vesparo::testing::CommandOutput(command); }

// The mapped files of a process whose names show that a GPU driver was loaded.
std::vector<std::string> DriverMappings(pid_t pid)
{
    static const char* const kDriverNames[] = {"mesa", "LLVM", "_dri.so", "gallium", "glapi", "wayland-egl",
                                               "EglClientHwIntegration"};
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string file = line.substr(slash);
        const bool driver = std::any_of(std::begin(kDriverNames), std::end(kDriverNames),
                                        [&](const char* name) { return file.find(name) != std::string::npos; });
        if (driver && std::find(found.begin(), found.end(), file) == found.end())
            found.push_back(file);
    }
    return found;
}

// Whether a line of a WAYLAND_DEBUG log is about an object of kind `interface`: "wl_pointer@3" in
// libwayland up to 1.22 (Debian 12), "wl_pointer#3" after a queue's name from 1.23 (Debian 13).
bool AboutObjectOf(const std::string& line, const std::string& interface)
{
    return line.find(" " + interface + "@") != std::string::npos || line.find(" " + interface + "#") != std::string::npos;
}

// The arguments of each request `name` a client logged with WAYLAND_DEBUG, in order: from lines
// such as "[1234.567]  -> xdg_toplevel@14.set_min_size(333, 334)"; or of each event `name` it
// received, from lines such as "[1234.567] zxdg_toplevel_decoration_v1@23.configure(2)" (or
// "[1234.567] {Default Queue} zxdg_toplevel_decoration_v1#23.configure(2)").
// `interface`, when given, is the kind of object the message is for.
std::vector<std::string> Messages(const std::string& log, const std::string& interface, const std::string& name,
                                  bool sent)
{
    std::istringstream lines(log);
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);) {
        const auto arrow = line.find("-> ");
        const auto call = line.find("." + name + "(");
        if ((arrow != std::string::npos) != sent || call == std::string::npos || line.back() != ')')
            continue;
        if (!interface.empty() && !AboutObjectOf(line, interface))
            continue;
        const auto open = call + name.size() + 2;
        found.push_back(line.substr(open, line.size() - 1 - open));
    }
    return found;
}

std::vector<std::string> Requests(const std::string& log, const std::string& name) { return Messages(log, "", name, true); }
std::vector<std::string> Events(const std::string& log, const std::string& interface, const std::string& name)
{
    return Messages(log, interface, name, false);
}

// Starts `program` with WAYLAND_DEBUG and waits until its window has drawn a first frame.
std::string WaylandLog(Program& program, Environment environment)
{
    environment["WAYLAND_DEBUG"] = "client";
    program.Start(environment);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (Requests(program.Stderr(), "create_buffer").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    std::this_thread::sleep_for(300ms);   // the compositor's answers to that frame
    return program.Stderr();
}

// Where the pointer is, in the window's own surface, each time the compositor told the program it
// entered the window or moved over it: from "wl_pointer@3.enter(12, wl_surface@16, 66.0, 4.0)" and
// "wl_pointer@3.motion(3539220141, 66.0, 4.0)".
std::vector<std::pair<double, double>> PointerPlaces(const std::string& log)
{
    std::vector<std::pair<double, double>> places;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (!AboutObjectOf(line, "wl_pointer") ||
            (line.find(".motion(") == std::string::npos && line.find(".enter(") == std::string::npos))
            continue;
        const auto lastComma = line.rfind(',');
        const auto comma = line.rfind(',', lastComma - 1);
        if (comma == std::string::npos)
            continue;
        places.emplace_back(std::stod(line.substr(comma + 1)), std::stod(line.substr(lastComma + 1)));
    }
    return places;
}

// The pointer of a Weston whose output is a window on an X server, driven there with xdotool.
class Pointer {
public:
    explicit Pointer(const std::string& xDisplay) : xdotool_("DISPLAY=" + xDisplay + " /usr/bin/xdotool ") {}

    // xdotool's "mousemove" warps the X pointer, a move of no device: Mutter 48 nested in X hears
    // of it but sends its Wayland windows no motion for it, and an entry or a leave only when it
    // happens to repaint. So the last pixel of the way is a move of XTEST's pointer, a device,
    // which every compositor passes on.
    void MoveTo(int x, int y) const
    {
        const int from = x > 0 ? x - 1 : x + 1;
        Output(xdotool_ + "mousemove " + std::to_string(from) + " " + std::to_string(y) + " mousemove_relative -- " +
               std::to_string(x - from) + " 0");
    }
    void Click(int x, int y, int times) const
    {
        MoveTo(x, y);
        Output(xdotool_ + "click --repeat " + std::to_string(times) + " --delay 80 1");
    }
    void Drag(int x, int y, int byX, int byY) const
    {
        MoveTo(x, y);
        Output(xdotool_ + "mousedown 1");
        std::this_thread::sleep_for(100ms);
        MoveTo(x + byX / 2, y + byY / 2);
        std::this_thread::sleep_for(100ms);
        MoveTo(x + byX, y + byY);
        std::this_thread::sleep_for(100ms);
        Output(xdotool_ + "mouseup 1");
    }

    // Whether the program hears of the pointer at (x, y) on the output, and where in its window
    // that is.
    std::optional<std::pair<double, double>> Over(const Program& program, int x, int y,
                                                  std::chrono::milliseconds wait) const
    {
        const std::size_t before = PointerPlaces(program.Stderr()).size();
        MoveTo(x, y);
        for (const auto deadline = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < deadline;) {
            const auto places = PointerPlaces(program.Stderr());
            if (places.size() > before)
                return places.back();
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    // Where the window's top left corner is on the output: the compositor places a new window
    // where it likes, so the pointer looks for it.
    std::optional<std::pair<int, int>> FindWindow(const Program& program) const
    {
        // Off the output first: Weston follows the X pointer from when it enters its window.
        MoveTo(1200, 1000);
        for (int y = 45; y < 768; y += 80)
            for (int x = 20; x < 1024; x += 80)
                if (Over(program, x, y, 40ms)) {
                    // Once more, entering the window afresh (Mutter sends no motion for a while
                    // after an entry), with time enough for the answer to be this place's.
                    MoveTo(1200, 1000);
                    std::this_thread::sleep_for(200ms);
                    const auto inWindow = Over(program, x + 1, y + 1, 2s);
                    if (!inWindow)
                        return std::nullopt;
                    return std::pair<int, int>(x + 1 - static_cast<int>(inWindow->first),
                                               y + 1 - static_cast<int>(inWindow->second));
                }
        return std::nullopt;
    }

private:
    std::string xdotool_;
};

}  // namespace

// Where the compositor frames the window, the program draws no title bar and so loads no GPU
// driver (Qt's own title bar would).
TEST(Wayland, RefreshesQuietlyWithoutAGpuDriverWhereTheCompositorFramesTheWindow)
{
    VESPARO_ENTER_NAMESPACE(ns);
    vesparo::testing::MakeVethPair(*ns);
    VESPARO_START_SWAY(sway);
    Program program;
    program.Start(OnWayland(sway));
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return s == PairStatus("0.00 B", "0.00 B", "0.00 B", "0.00 B"); }))
        << program.ReadStatus().value_or("(none)") << program.Stderr();
    NetworkNamespace::SendBytes("va", 1536);
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return s == PairStatus("0.00 B", "1.50 KB", "1.50 KB", "0.00 B"); }))
        << program.ReadStatus().value_or("(none)");
    std::this_thread::sleep_for(500ms);   // shown and repainted a few times

    EXPECT_TRUE(program.Running());
    EXPECT_NE(sway.WindowOf("vesparo"), "");
    EXPECT_EQ(DriverMappings(program.pid()), std::vector<std::string>{});
    EXPECT_EQ(program.Stderr(), "");
    program.Stop();
    EXPECT_EQ(program.Stderr(), "");
}

// The window as the compositor learns of it, from the requests the program sends (WAYLAND_DEBUG),
// on a compositor that leaves title bars to its clients: the window draws its own, and Qt's only
// when the user asks for it. Its file is renamed; the command started is a link to it, as the
// installed one is.
TEST(Wayland, WindowStatesItsDesktopEntryAndFixedSizeAndDrawsItsTitleBarWhereNothingElseFramesIt)
{
    VESPARO_START_WESTON(weston);
    // A display with no X server: no lock file says one is there.
    int unused = 900 + ::getpid() % 900;
    while (fs::exists("/tmp/.X" + std::to_string(unused) + "-lock"))
        ++unused;
    struct Case {
        const char* what;
        std::optional<std::string> decorationChoice;
        std::optional<std::string> display;
        std::vector<std::string> windowGeometries;   // any of them
    };
    // Either title bar lies inside the window geometry, which is what the compositor places: the
    // window's own 30 px above the 333 x 334 of its controls; Qt's 30 px of bar and 3 px edges
    // around them.
    static const std::string kOwnBar = "0, 0, 333, 364";
    const Case cases[] = {
        {"as it starts", std::nullopt, std::nullopt, {kOwnBar}},
        {"DISPLAY names no X server", std::nullopt, ":" + std::to_string(unused), {kOwnBar}},
        {"the user asks for Qt's title bar", "0", std::nullopt, {"0, 0, 339, 367"}},
        {"the user turns Qt's title bar off", "1", std::nullopt, {"0, 0, 333, 334"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program program;
        const fs::path renamed = program.folder() / "network-view";
        fs::rename(program.folder() / "vesparo", renamed);
        fs::create_symlink(renamed.filename(), program.folder() / "vesparo");
        auto environment = OnWayland(weston);
        environment["QT_WAYLAND_DISABLE_WINDOWDECORATION"] = c.decorationChoice;
        environment["DISPLAY"] = c.display;
        const std::string log = WaylandLog(program, environment);
        const std::vector<std::string> drivers = DriverMappings(program.pid());
        program.Stop();
        EXPECT_EQ(program.OwnStderr(), "");

        EXPECT_EQ(Requests(log, "set_app_id"), std::vector<std::string>{"\"vesparo\""});
        EXPECT_EQ(Requests(log, "set_title"), std::vector<std::string>{"\"Vesparo\""});
        const auto minimum = Requests(log, "set_min_size");
        const auto maximum = Requests(log, "set_max_size");
        ASSERT_FALSE(minimum.empty());
        ASSERT_FALSE(maximum.empty());
        const auto geometry = Requests(log, "set_window_geometry");
        ASSERT_FALSE(geometry.empty()) << log.substr(0, 4000);
        EXPECT_NE(std::find(c.windowGeometries.begin(), c.windowGeometries.end(), geometry.back()), c.windowGeometries.end())
            << geometry.back();
        const bool ownBar = c.windowGeometries.front() == kOwnBar;
        if (ownBar) {
            EXPECT_EQ(minimum.back(), "333, 364");
        } else {
            // The controls' size, or with Qt's bar from Qt 6.8 on the window geometry's.
            EXPECT_TRUE(minimum.back() == "333, 334" || "0, 0, " + minimum.back() == geometry.back()) << minimum.back();
        }
        // The window's own bar is drawn on its raster surface, with no GPU driver (Qt's bar maps
        // one: its memory is bench/window_memory.sh's).
        if (ownBar) {
            EXPECT_EQ(drivers, std::vector<std::string>{});
        }
        EXPECT_EQ(maximum.back(), minimum.back());
        EXPECT_EQ(Requests(log, "set_maximized"), std::vector<std::string>{});
    }
}

// A compositor that decorates windows (xdg-decoration) is asked to, and frames the fixed-size
// window with its title bar; the program draws none of its own.
TEST(Wayland, SwayFramesTheWindowWithItsTitleBar)
{
    VESPARO_START_SWAY(sway);
    Program program;
    const std::string log = WaylandLog(program, OnWayland(sway));
    const std::string shown = sway.WindowOf("vesparo");
    program.Stop();

    // The compositor's answer to the window's decoration: 2 is server_side, drawn by it.
    EXPECT_EQ(Events(log, "zxdg_toplevel_decoration_v1", "configure"), std::vector<std::string>{"2"})
        << log.substr(0, 4000);
    const auto geometry = Requests(log, "set_window_geometry");
    ASSERT_FALSE(geometry.empty());
    EXPECT_EQ(geometry.back(), "0, 0, 333, 334");
    EXPECT_EQ(Requests(log, "set_maximized"), std::vector<std::string>{});
    // A floating window (sway floats one of fixed size) with a normal border has its title bar.
    const auto fields = [&] {
        std::istringstream in(shown);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        return words;
    }();
    ASSERT_EQ(fields.size(), 5u) << shown;
    EXPECT_EQ(fields[0], "floating_con");
    EXPECT_EQ(fields[1], "normal");
    EXPECT_GT(std::stoi(fields[2]), 10) << "title bar height";
    EXPECT_EQ(fields[3], "333x334");
    EXPECT_EQ(fields[4], "Vesparo");
}

// On X (XWayland, where the user chose X11), the window manager frames the window with a caption,
// close and minimize, and no maximize: the window asks for none and its size is fixed.
TEST(Wayland, OnXTheWindowTakesTheXWindowManagersFrame)
{
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/xprop", "/usr/bin/xwininfo"})
        if (!fs::exists(tool))
            GTEST_SKIP() << tool << " is not installed";
    VESPARO_START_WESTON(weston, true);
    Program program;
    auto environment = OnWayland(weston);
    environment["DISPLAY"] = weston.xDisplay();
    environment["QT_QPA_PLATFORM"] = "xcb";
    environment["WAYLAND_DEBUG"] = "client";
    program.Start(environment);
    const std::string onX = "DISPLAY=" + weston.xDisplay() + " ";
    std::string window;
    for (int i = 0; i < 200 && window.empty(); ++i) {
        window = Output(onX + "xdotool search --onlyvisible --pid " + std::to_string(program.pid()) + " 2>/dev/null");
        window = window.substr(0, window.find('\n'));
        if (window.empty())
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(window.empty()) << "no X window; " << program.Stderr().substr(0, 4000);
    std::this_thread::sleep_for(300ms);   // framed

    EXPECT_EQ(Output(onX + "xprop -id " + window + " -notype _NET_WM_NAME"), "_NET_WM_NAME = \"Vesparo\"\n");
    // Flags, functions, decorations: of the functions resize 2, move 4, minimize 8, maximize 16,
    // close 32; of the decorations border 2, resize handle 4, title 8, menu 16, minimize 32,
    // maximize 64.
    const std::string motif = Output(onX + "xprop -id " + window + " -notype _MOTIF_WM_HINTS");
    unsigned flags = 0, functions = 0, decorations = 0;
    ASSERT_EQ(std::sscanf(motif.c_str(), "_MOTIF_WM_HINTS = %x, %x, %x", &flags, &functions, &decorations), 3) << motif;
    EXPECT_EQ(flags & 3u, 3u) << motif;
    EXPECT_EQ(functions & (8u | 16u | 32u), 8u | 32u) << motif;
    EXPECT_EQ(decorations & (8u | 16u | 32u | 64u), 8u | 16u | 32u) << motif;
    const std::string hints = Output(onX + "xprop -id " + window + " WM_NORMAL_HINTS");
    EXPECT_NE(hints.find("program specified minimum size: 333 by 334"), std::string::npos) << hints;
    EXPECT_NE(hints.find("program specified maximum size: 333 by 334"), std::string::npos) << hints;
    // The window manager put it in a frame of its own, with room for a title bar above it.
    const std::string tree = Output(onX + "xwininfo -tree -id " + window);
    const auto root = tree.find("Root window id: ");
    const auto parent = tree.find("Parent window id: ");
    ASSERT_NE(root, std::string::npos);
    ASSERT_NE(parent, std::string::npos);
    const std::string rootId = tree.substr(root + 16, tree.find(' ', root + 16) - root - 16);
    const std::string parentId = tree.substr(parent + 18, tree.find(' ', parent + 18) - parent - 18);
    EXPECT_NE(parentId, rootId) << tree;
    const std::string frame = Output(onX + "xwininfo -id " + parentId);
    const std::string inside = Output(onX + "xwininfo -id " + window);
    int frameHeight = 0, top = 0;
    const auto field = [](const std::string& info, const std::string& name, int& value) {
        const auto at = info.find(name);
        return at != std::string::npos && std::sscanf(info.c_str() + at + name.size(), "%d", &value) == 1;
    };
    ASSERT_TRUE(field(frame, "Height:", frameHeight)) << frame;
    ASSERT_TRUE(field(inside, "Relative upper-left Y:", top)) << inside;
    EXPECT_GE(top, 20) << "no room for a title bar above the window";
    EXPECT_GE(frameHeight, 334 + top);
    // On X: the program made no Wayland window of its own.
    program.Stop();
    EXPECT_EQ(Requests(program.Stderr(), "get_toplevel"), std::vector<std::string>{});
}

// Every button of the window's own title bar, clicked where a user sees it: none ends the program
// but close, which ends it as a user's close does; minimize hides the window; nothing maximizes
// it, a double click on the caption included; a drag on the caption moves it. One program for
// each, each in its own place.
template <typename Compositor>
void ClickEveryPlaceOfTheTitleBar(const Compositor& compositor, const Pointer& pointer)
{
    enum class Then { Stays, Minimized, Moved, Exits0 };
    struct Case {
        const char* what;
        int x, y;   // in the window: its bar is 30 px high, its buttons 24 px wide, 6 px apart
        int clicks;
        Then then;
    };
    const Case cases[] = {
        {"a click on the caption", 60, 15, 1, Then::Stays},
        {"a double click on the caption", 60, 15, 2, Then::Stays},
        {"a click beside the buttons", 262, 15, 1, Then::Stays},
        {"a drag of the caption", 60, 15, 0, Then::Moved},
        {"minimize", 285, 15, 1, Then::Minimized},
        {"close", 315, 15, 1, Then::Exits0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program program;
        WaylandLog(program, OnWayland(compositor));
        const auto corner = pointer.FindWindow(program);
        ASSERT_TRUE(corner) << "the pointer never met the window";
        const int x = corner->first + c.x;
        const int y = corner->second + c.y;
        if (c.then == Then::Moved)
            pointer.Drag(x, y, 120, 70);
        else
            pointer.Click(x, y, c.clicks);
        std::this_thread::sleep_for(500ms);

        if (c.then == Then::Exits0) {
            EXPECT_EQ(program.WaitForExit(5s), std::optional<int>(0)) << program.Stderr().substr(0, 4000);
        } else {
            ASSERT_TRUE(program.Running()) << program.OwnStderr();
        }
        const std::string log = program.Stderr();
        EXPECT_EQ(Requests(log, "set_maximized"), std::vector<std::string>{});
        EXPECT_EQ(Requests(log, "set_minimized").size(), c.then == Then::Minimized ? 1u : 0u);
        // Configured at no size (the window's choice) or at its own, never larger.
        const auto configured = Events(log, "xdg_toplevel", "configure");
        ASSERT_FALSE(configured.empty());
        const std::string size = configured.back().substr(0, configured.back().find(", array"));
        EXPECT_TRUE(size == "0, 0" || size == "333, 364") << size;
        EXPECT_EQ(log.find("rotocol error"), std::string::npos) << log.substr(0, 4000);
        if (c.then == Then::Minimized) {
            EXPECT_FALSE(pointer.Over(program, x - 150, y + 150, 1s)) << "the pointer still reaches the window";
        }
        if (c.then == Then::Moved) {
            // Moved by the drag's offset, to within a pixel: the pointer reaches each place by a
            // warp and a one-pixel move of XTEST's pointer, and the corner is read back from where
            // the pointer is in the window (a CI run on Debian 13's Weston found it 1 px right).
            const auto moved = pointer.FindWindow(program);
            ASSERT_TRUE(moved) << "the pointer never met the moved window";
            EXPECT_LE(std::abs(moved->first - (corner->first + 120)), 1) << moved->first << "," << moved->second;
            EXPECT_LE(std::abs(moved->second - (corner->second + 70)), 1) << moved->first << "," << moved->second;
        }
        if (c.then != Then::Exits0)
            program.Stop();
        EXPECT_EQ(program.OwnStderr(), "");
    }
}

// Weston holds clients to the protocol: Qt's own bar's maximize made it end the program.
TEST(Wayland, OnWestonEveryPlaceOfTheTitleBarDoesWhatItSaysAndNoClickEndsTheProgram)
{
    if (!fs::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "/usr/bin/xdotool is not installed";
    std::string whyNot;
    vesparo::testing::VirtualDisplay screen(whyNot, "1280x1024");
    if (!screen.running())
        GTEST_SKIP() << whyNot;
    VESPARO_START_WESTON(weston, false, screen.name());
    ClickEveryPlaceOfTheTitleBar(weston, Pointer(screen.name()));
}

// GNOME's compositor, without X as a GNOME session on Wayland runs its own applications.
TEST(Wayland, OnMutterEveryPlaceOfTheTitleBarDoesWhatItSaysAndNoClickEndsTheProgram)
{
    if (!fs::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "/usr/bin/xdotool is not installed";
    std::string whyNot;
    vesparo::testing::VirtualDisplay screen(whyNot, "1280x1024");
    if (!screen.running())
        GTEST_SKIP() << whyNot;
    VESPARO_START_COMPOSITOR(NestedMutter, mutter, screen.name());
    ClickEveryPlaceOfTheTitleBar(mutter, Pointer(screen.name()));
}

// The window draws at the output's scale: a buffer of twice its size in pixels, said to be of
// scale 2, where the output's scale is 2; so its text is as sharp as the output allows.
TEST(Wayland, WindowIsDrawnAtTheOutputsScale)
{
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("output scale " + std::to_string(scale));
        VESPARO_START_WESTON(weston, false, "", scale);
        Program program;
        const std::string log = WaylandLog(program, OnWayland(weston));
        program.Stop();
        const auto scales = Requests(log, "set_buffer_scale");
        const auto buffers = Requests(log, "create_buffer");
        ASSERT_FALSE(scales.empty()) << log.substr(0, 4000);
        ASSERT_FALSE(buffers.empty());
        EXPECT_EQ(scales.back(), std::to_string(scale));
        // "new id wl_buffer@21, offset, width, height, stride, format"
        const std::string size = std::to_string(333 * scale) + ", " + std::to_string(364 * scale) + ", ";
        EXPECT_NE(buffers.back().find(", 0, " + size), std::string::npos) << buffers.back();
        EXPECT_EQ(Requests(log, "set_window_geometry").back(), "0, 0, 333, 364");
    }
}

// The choice of display platform, from the environment and what the compositor offers.
TEST(DisplayPlatform, AlwaysWhereTheWindowGetsATitleBarAndTheUsersOwnChoiceWins)
{
    const std::optional<std::string> unset;
    using C = WaylandCompositor;
    struct Case {
        const char* what;
        DisplayEnvironment environment;   // platform, decoration, DISPLAY, WAYLAND_DISPLAY, WAYLAND_SOCKET, session
        WaylandCompositor compositor;
        bool asks;
        DisplaySettings expected;   // platform, decoration
    };
    const DisplaySettings leave;
    const DisplaySettings noQtBar{unset, "1", false};
    const DisplaySettings ownBar{unset, "1", true};
    const DisplaySettings x11{"xcb;wayland", "1", true};
    const std::string w = "wayland-0";
    const Case cases[] = {
        {"a compositor that decorates: Wayland without Qt's bar", {unset, unset, ":0", w, unset, unset}, C::DecoratesWindows, true, noQtBar},
        {"one that does not, X at hand: Wayland, the window's own bar", {unset, unset, ":0", w, unset, unset}, C::LeavesDecorationToClients, true, ownBar},
        {"one that does not, no X: the window's own bar", {unset, unset, unset, w, unset, unset}, C::LeavesDecorationToClients, true, ownBar},
        {"an empty DISPLAY is no X", {unset, unset, "", w, unset, unset}, C::LeavesDecorationToClients, true, ownBar},
        {"a named compositor that is not there: Qt's own choice", {unset, unset, ":0", w, unset, unset}, C::None, true, leave},
        {"a socket handed over, not asked, X at hand", {unset, unset, ":0", unset, "5", unset}, C::NotAsked, true, x11},
        {"a socket handed over, not asked, no X", {unset, unset, unset, unset, "5", unset}, C::NotAsked, true, ownBar},
        {"a Wayland session with no compositor named", {unset, unset, ":0", unset, unset, "wayland"}, C::LeavesDecorationToClients, true, ownBar},
        {"no compositor named: X11, nothing asked", {unset, unset, ":0", unset, unset, unset}, C::DecoratesWindows, false, leave},
        {"an empty WAYLAND_DISPLAY names none", {unset, unset, ":0", "", unset, "x11"}, C::DecoratesWindows, false, leave},
        {"an empty platform is none chosen", {"", unset, ":0", w, unset, unset}, C::LeavesDecorationToClients, true, ownBar},
        {"the user's X11", {"xcb", unset, ":0", w, unset, unset}, C::DecoratesWindows, false, leave},
        {"the user's offscreen", {"offscreen", unset, unset, w, unset, unset}, C::LeavesDecorationToClients, false, leave},
        {"the user's Wayland where it decorates", {"wayland", unset, ":0", w, unset, unset}, C::DecoratesWindows, true, noQtBar},
        {"the user's Wayland first in a list", {"wayland;xcb", unset, ":0", unset, unset, unset}, C::DecoratesWindows, true, noQtBar},
        {"the user's Wayland where it does not: the window's own bar", {"wayland", unset, ":0", w, unset, unset}, C::LeavesDecorationToClients, true, ownBar},
        {"the user's X11 first in a list", {"xcb;wayland", unset, ":0", w, unset, unset}, C::LeavesDecorationToClients, false, leave},
        {"the user's title bar on Wayland, X at hand", {unset, "0", ":0", w, unset, unset}, C::LeavesDecorationToClients, false, leave},
        {"the user's no title bar", {unset, "1", ":0", w, unset, unset}, C::LeavesDecorationToClients, false, leave},
        {"the user's decoration choice, empty", {unset, "", ":0", w, unset, unset}, C::DecoratesWindows, false, leave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NeedsCompositorAnswer(c.environment), c.asks);
        const DisplaySettings chosen = ChooseDisplaySettings(c.environment, c.compositor);
        EXPECT_EQ(chosen.qtPlatform, c.expected.qtPlatform);
        EXPECT_EQ(chosen.disableDecoration, c.expected.disableDecoration);
        EXPECT_EQ(chosen.ownTitleBar, c.expected.ownTitleBar);
    }
}

TEST(Wayland, StartupMessageCountsEmptyDisplayVariablesAsUnset)
{
    // A runtime folder of the test's own, so that no real session is found there.
    vesparo::testing::TempDir runtime;
    ::chmod(runtime.path().c_str(), 0700);
    struct Case {
        const char* what;
        std::optional<std::string> display;
        std::optional<std::string> waylandDisplay;
        bool saysNeitherIsSet;
    };
    const Case cases[] = {
        {"both empty", "", "", true},
        {"both unset", std::nullopt, std::nullopt, true},
        {"DISPLAY empty, WAYLAND_DISPLAY unset", "", std::nullopt, true},
        {"DISPLAY unset, WAYLAND_DISPLAY empty", std::nullopt, "", true},
        {"WAYLAND_DISPLAY names a socket nobody listens on", "", "vesparo-wayland-nobody", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program program;
        program.Start({{"QT_QPA_PLATFORM", std::nullopt},
                       {"DISPLAY", c.display},
                       {"WAYLAND_DISPLAY", c.waylandDisplay},
                       {"XDG_RUNTIME_DIR", runtime.path().string()}});
        std::string said;
        ASSERT_NO_FATAL_FAILURE(vesparo::testing::ExpectOneLineAndStatus1(program, "vesparo: cannot open a display: ", said));
        const bool neither = said.find(" (neither DISPLAY nor WAYLAND_DISPLAY is set)\n") != std::string::npos;
        EXPECT_EQ(neither, c.saysNeitherIsSet) << said;
    }
}

// Where Wayland cannot be had, the one line says what the user can do about it, and nothing of
// libwayland's comes before it.
TEST(Wayland, StartupMessageSaysWhatIsMissing)
{
    vesparo::testing::TempDir runtime;
    ::chmod(runtime.path().c_str(), 0700);
    vesparo::testing::TempDir noPlugins;
    struct Case {
        const char* what;
        bool withoutPlugins;   // Qt's plug-ins looked for in an empty folder, as if not installed
        std::optional<std::string> runtimeFolder;
        const char* says;
    };
    const Case cases[] = {
        {"no Wayland plug-in", true, runtime.path().string(), "install the qt6-wayland package"},
        {"no runtime folder", false, std::nullopt, "XDG_RUNTIME_DIR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program program;
        if (c.withoutPlugins)
            std::ofstream(program.folder() / "qt.conf") << "[Paths]\nPlugins=" << noPlugins.path().string() << "\n";
        program.Start({{"QT_QPA_PLATFORM", std::nullopt},
                       {"DISPLAY", std::nullopt},
                       {"WAYLAND_DISPLAY", "vesparo-wayland-nobody"},
                       {"XDG_RUNTIME_DIR", c.runtimeFolder}});
        std::string said;
        ASSERT_NO_FATAL_FAILURE(vesparo::testing::ExpectOneLineAndStatus1(program, "vesparo: cannot open a display: ", said));
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}
