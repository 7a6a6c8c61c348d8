// The real program in a Wayland session of the test's own (a headless Weston), seen from where the
// compositor and the user see it: the requests it sends, its status file, its standard error, the
// libraries it maps and the memory it keeps resident.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "tests/support/netns.h"
#include "tests/support/program.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_dir.h"
#include "tests/support/veth_pair.h"
#include "tests/support/weston.h"

using namespace std::chrono_literals;
using vesparo::testing::HeadlessWeston;
using vesparo::testing::NetworkNamespace;
using vesparo::testing::PairStatus;
using vesparo::testing::Program;
using vesparo::testing::kSanitized;
namespace fs = std::filesystem;

// Starts a compositor for the rest of the test, or skips it with the reason.
#define VESPARO_START_WESTON(variable)                 \
    std::string variable##WhyNot;                      \
    HeadlessWeston variable(variable##WhyNot);         \
    if (!variable.running())                           \
        GTEST_SKIP() << "no headless Wayland session: " << variable##WhyNot

namespace {

std::map<std::string, std::optional<std::string>> OnWayland(const HeadlessWeston& weston)
{
    return {{"QT_QPA_PLATFORM", "wayland"},
            {"WAYLAND_DISPLAY", weston.socket()},
            {"XDG_RUNTIME_DIR", weston.runtimeDirectory().string()},
            {"DISPLAY", std::nullopt}};
}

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

std::optional<long> ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return std::nullopt;
}

// The arguments of each request `name` a client logged with WAYLAND_DEBUG, in order: from lines
// such as "[1234.567]  -> xdg_toplevel@14.set_min_size(333, 334)".
std::vector<std::string> Requests(const std::string& log, const std::string& name)
{
    std::istringstream lines(log);
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);) {
        const auto arrow = line.find("-> ");
        const auto call = line.find("." + name + "(", arrow);
        if (arrow == std::string::npos || call == std::string::npos || line.back() != ')')
            continue;
        const auto open = call + name.size() + 2;
        found.push_back(line.substr(open, line.size() - 1 - open));
    }
    return found;
}

bool Is(const std::optional<std::string>& content, const std::string& expected)
{
    return content && *content == expected;
}

}  // namespace

TEST(Wayland, RefreshesQuietlyWithoutAGpuDriver)
{
    VESPARO_ENTER_NAMESPACE(ns);
    vesparo::testing::MakeVethPair(*ns);
    VESPARO_START_WESTON(weston);
    Program program;
    program.Start(OnWayland(weston));
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return Is(s, PairStatus("0.00 B", "0.00 B", "0.00 B", "0.00 B")); }))
        << program.ReadStatus().value_or("(none)") << program.Stderr();
    NetworkNamespace::SendBytes("va", 1536);
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return Is(s, PairStatus("0.00 B", "1.50 KB", "1.50 KB", "0.00 B")); }))
        << program.ReadStatus().value_or("(none)");
    std::this_thread::sleep_for(500ms);   // shown and repainted a few times

    EXPECT_TRUE(program.Running());
    EXPECT_EQ(DriverMappings(program.pid()), std::vector<std::string>{});
    EXPECT_EQ(program.Stderr(), "");
    program.Stop();
    EXPECT_EQ(program.Stderr(), "");
}

TEST(Wayland, ResidentMemoryStaysUnder40MiB)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' shadow memory is resident too";
    VESPARO_ENTER_NAMESPACE(ns);
    vesparo::testing::MakeVethPair(*ns);
    VESPARO_START_WESTON(weston);
    Program program;
    program.Start(OnWayland(weston));
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return s.has_value(); })) << program.Stderr();
    std::this_thread::sleep_for(1s);
    const auto resident = ResidentKiB(program.pid());
    ASSERT_TRUE(resident.has_value());
    std::cout << "resident: " << *resident << " KiB\n";
    EXPECT_LT(*resident, 40 * 1024);
}

// The window as the compositor learns of it, from the requests the program sends (WAYLAND_DEBUG).
// Its file is renamed; the command started is a link to it, as the installed one is.
TEST(Wayland, WindowStatesItsDesktopEntryAndFixedSizeAndDrawsNoTitleBarOfItsOwn)
{
    VESPARO_START_WESTON(weston);
    struct Case {
        const char* what;
        std::optional<std::string> decorationChoice;
        const char* windowGeometry;
    };
    const Case cases[] = {
        {"as it starts", std::nullopt, "0, 0, 333, 334"},
        // The user's own choice stands: Qt then frames the window (30 px of title bar, 3 px edges).
        {"the user asks for Qt's title bar", "0", "0, 0, 339, 367"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program program;
        const fs::path renamed = program.folder() / "network-view";
        fs::rename(program.folder() / "vesparo", renamed);
        fs::create_symlink(renamed.filename(), program.folder() / "vesparo");
        auto environment = OnWayland(weston);
        environment["WAYLAND_DEBUG"] = "client";
        environment["QT_WAYLAND_DISABLE_WINDOWDECORATION"] = c.decorationChoice;
        program.Start(environment);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (Requests(program.Stderr(), "create_buffer").empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        program.Stop();
        const std::string log = program.Stderr();

        EXPECT_EQ(Requests(log, "set_app_id"), std::vector<std::string>{"\"vesparo\""});
        const auto minimum = Requests(log, "set_min_size");
        const auto maximum = Requests(log, "set_max_size");
        ASSERT_FALSE(minimum.empty());
        ASSERT_FALSE(maximum.empty());
        EXPECT_EQ(minimum.back(), "333, 334");
        EXPECT_EQ(maximum.back(), minimum.back());
        EXPECT_EQ(Requests(log, "set_maximized"), std::vector<std::string>{});
        // The window geometry is what the compositor frames; a title bar drawn by the program
        // would lie inside it.
        const auto geometry = Requests(log, "set_window_geometry");
        ASSERT_FALSE(geometry.empty()) << log.substr(0, 4000);
        EXPECT_EQ(geometry.back(), c.windowGeometry);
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
        const auto status = program.WaitForExit(10s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by a signal: " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        const std::string said = program.Stderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.rfind("vesparo: cannot open a display: ", 0), 0u) << said;
        const bool neither = said.find(" (neither DISPLAY nor WAYLAND_DISPLAY is set)\n") != std::string::npos;
        EXPECT_EQ(neither, c.saysNeitherIsSet) << said;
    }
}
