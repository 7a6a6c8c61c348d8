// The real program on a virtual X server, in a network namespace of the test's own, met as a user
// meets it: the keyboard (xdotool), what the screen shows (screenshots, window properties) and
// the list as a screen reader reads it (the accessibility bus).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>

#include "tests/support/accessibility_bus.h"
#include "tests/support/command_output.h"
#include "tests/support/fake_table.h"
#include "tests/support/netns.h"
#include "tests/support/program.h"
#include "tests/support/screen_in_namespace.h"
#include "tests/support/temp_dir.h"
#include "tests/support/veth_pair.h"
#include "tests/support/xvfb.h"

using namespace std::chrono_literals;
using vesparo::testing::AccessibilityBus;
using vesparo::testing::NetworkNamespace;
using vesparo::testing::PairStatus;
using vesparo::testing::Program;
namespace fs = std::filesystem;

namespace {

const std::string kSeparatorRow(49, '-');

// A command's standard output; `status` its exit status.
std::string Output(const std::string& command, int* status = nullptr)
{
    return vesparo::testing::CommandOutput(command, status);
}

std::function<bool(const std::optional<std::string>&)> Is(const std::string& expected)
{
    return [expected](const std::optional<std::string>& s) { return s && *s == expected; };
}

// The fr_FR.ISO-8859-1 locale, made in a folder of the test's own for LOCPATH.
class Latin1Locale {
public:
    Latin1Locale()
    {
        if (!fs::exists("/usr/bin/localedef")) {
            whyNot_ = "localedef is not installed, so no Latin-1 locale can be made";
            return;
        }
        int made = 0;
        const std::string said = Output("localedef -i fr_FR -f ISO-8859-1 " + (folder_.path() / "fr_FR.ISO-8859-1").string() + " 2>&1", &made);
        if (made != 0)
            whyNot_ = "cannot make the fr_FR.ISO-8859-1 locale (the locales package has its sources): " + said;
    }

    bool made() const { return whyNot_.empty(); }
    const std::string& whyNot() const { return whyNot_; }

    // `environment` with the locale set for everything.
    template <typename Environment>
    Environment In(Environment environment) const
    {
        environment["LOCPATH"] = folder_.path().string();
        environment["LC_ALL"] = "fr_FR.ISO-8859-1";
        return environment;
    }

private:
    vesparo::testing::TempDir folder_;
    std::string whyNot_;
};

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::string utf8;
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8.push_back(c);
        } else {
            utf8.push_back(static_cast<char>(0xC0 | byte >> 6));
            utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return utf8;
}

// A folder made read-only for as long as this lives.
class ReadOnly {
public:
    explicit ReadOnly(const fs::path& folder) : folder_(folder)
    {
        made_ = ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnly() { ::umount2(folder_.c_str(), MNT_DETACH); }
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;
    bool made() const { return made_; }

private:
    fs::path folder_;
    bool made_ = false;
};

class OnScreen : public vesparo::testing::ScreenInNamespace {
protected:
    explicit OnScreen(std::string size = "640x640")
        : ScreenInNamespace({"/usr/bin/xdotool", "/usr/bin/xprop", "/usr/bin/xwininfo", "/usr/bin/xwd"}, std::move(size))
    {
    }

    using Environment = std::map<std::string, std::optional<std::string>>;
    Environment OnDisplay(const std::map<std::string, std::string>& more = {}) const
    {
        Environment environment(more.begin(), more.end());
        environment["QT_QPA_PLATFORM"] = "xcb";
        environment["DISPLAY"] = display->name();
        return environment;
    }

    std::string X(const std::string& command, int* status = nullptr) const
    {
        return Output("DISPLAY=" + display->name() + " " + command, status);
    }

    // The program's visible window, or "" when it shows none within a few seconds.
    std::string WindowOf(pid_t pid) const
    {
        for (int i = 0; i < 100; ++i) {
            const std::string found = X("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
            if (!found.empty())
                return found.substr(0, found.find('\n'));
            std::this_thread::sleep_for(50ms);
        }
        return "";
    }
};

// Reading the list over the accessibility bus as well.
class ReadOnScreen : public OnScreen {
protected:
    void SetUp() override
    {
        OnScreen::SetUp();
        if (IsSkipped())
            return;
        std::string whyNot;
        bus = std::make_unique<AccessibilityBus>(display->name(), whyNot);
        if (!bus->running())
            GTEST_SKIP() << "cannot read the window's list: " << whyNot;
    }

    std::vector<std::string> Rows(const Program& program) const
    {
        std::string whyNot;
        const auto rows = bus->ListRows(program.pid(), whyNot);
        if (!rows)
            ADD_FAILURE() << "reading the list: " << whyNot;
        return rows.value_or(std::vector<std::string>{});
    }

    std::unique_ptr<AccessibilityBus> bus;
};

}  // namespace

TEST_F(ReadOnScreen, AnAliasThatForgesABlockStaysOnItsInterfacesRow)
{
    ns->Ip("link set lo up");
    ns->Ip("link add name e0 type ifb");
    ns->Ip("addr add 10.6.0.1/24 dev e0");
    // LF CR, TAB, ESC, DEL and NEL (U+0085 in UTF-8) as the kernel keeps them: an alias is any
    // bytes up to 255.
    const std::string forged = "x)\\n\\r" + kSeparatorRow +
                               "\\n\\rDescription: fake0\\n\\rMAC-adress: 00-11-22-33-44-55\\n\\rIn (Byte): 1.00 TB"
                               "\\n\\rOut (Byte): 1.00 TB\\n\\r" + kSeparatorRow + "\\n\\rIP = 10.6.6.6, \\t\\033[2J\\177\\302\\205(y";
    vesparo::testing::Shell("ip -n " + ns->name() + " link set dev e0 alias \"$(printf '" + forged + "')\"");

    Program program;
    program.Start(OnDisplay(bus->Environment()));
    const std::string zero = "In (Byte): 0.00 B\r\nOut (Byte): 0.00 B\r\n";
    ASSERT_TRUE(program.WaitForStatus(Is(zero + zero))) << program.ReadStatus().value_or("(none)") << program.Stderr();

    const std::vector<std::string> rows = Rows(program);
    ASSERT_EQ(rows.size(), 5u + 5u + 2u) << ::testing::PrintToString(rows);   // lo, e0, two addresses
    EXPECT_EQ(rows[0], "Description: lo");
    EXPECT_EQ(rows[4], kSeparatorRow);
    EXPECT_EQ(rows[5].rfind("Description: e0 (x)^J^M-----", 0), 0u) << rows[5];
    EXPECT_NE(rows[5].find("IP = 10.6.6.6, ^I^[[2J^?<U+0085>(y)"), std::string::npos) << rows[5];
    EXPECT_EQ(rows[6].rfind("MAC-adress: ", 0), 0u);
    EXPECT_NE(rows[6], "MAC-adress: 00-11-22-33-44-55");
    EXPECT_EQ(rows[7], "In (Byte): 0.00 B");
    EXPECT_EQ(rows[8], "Out (Byte): 0.00 B");
    EXPECT_EQ(rows[9], kSeparatorRow);
    EXPECT_EQ(rows[10], "IP = \"localhost\", ");
    EXPECT_EQ(rows[11], "IP = 10.6.0.1, ");
    // The status file has no descriptions, so the alias cannot reach its readers.
    EXPECT_EQ(program.ReadStatus(), zero + zero);
    EXPECT_EQ(program.OwnStderr(), "");
}

TEST_F(ReadOnScreen, Latin1LocaleShowsItsSeparatorAsTheSpaceItIs)
{
    const Latin1Locale latin1;
    if (!latin1.made())
        GTEST_SKIP() << latin1.whyNot();

    vesparo::testing::MakeVethPair(*ns);
    vesparo::testing::Shell("ip -n " + ns->name() + " link set dev va alias \"$(printf 'caf\\351')\"");   // é in Latin-1
    NetworkNamespace::SendBytes("va", 1000);

    Program program;
    program.Start(latin1.In(OnDisplay(bus->Environment())));
    // The locale's own byte for its thousands separator: a no-break space, 0xA0.
    const std::string zero = "0,00 B\r\n";
    const std::string thousand = "1\xA0" "000,00 B\r\n";
    const std::string vaLines = "In (Byte): " + zero + "Out (Byte): " + thousand;
    const std::string vbLines = "In (Byte): " + thousand + "Out (Byte): " + zero;
    const bool vaFirst = NetworkNamespace::Index("va") < NetworkNamespace::Index("vb");
    const std::string expected = "In (Byte): " + zero + "Out (Byte): " + zero + (vaFirst ? vaLines + vbLines : vbLines + vaLines);
    ASSERT_TRUE(program.WaitForStatus(Is(expected)))
        << ::testing::PrintToString(program.ReadStatus().value_or("(none)")) << program.Stderr();

    const std::vector<std::string> rows = Rows(program);
    ASSERT_EQ(rows.size(), 3u * 5u + 1u) << ::testing::PrintToString(rows);   // no addresses: one empty row
    const int va = vaFirst ? 5 : 10;
    const int vb = 15 - va;
    EXPECT_EQ(rows[va], "Description: va (caf\u00E9)");
    EXPECT_EQ(rows[va + 3], "Out (Byte): 1\u00A0" "000,00 B");
    EXPECT_EQ(rows[vb + 2], "In (Byte): 1\u00A0" "000,00 B");
    EXPECT_EQ(rows[2], "In (Byte): 0,00 B");
    EXPECT_EQ(program.OwnStderr(), "");
}

TEST_F(ReadOnScreen, ErrorBoxSaysWhatStandardErrorSaysInTheLocalesSet)
{
    const Latin1Locale latin1;
    if (!latin1.made())
        GTEST_SKIP() << latin1.whyNot();
    Program program;
    const ReadOnly readOnly(program.workingDirectory());
    ASSERT_TRUE(readOnly.made());
    program.Start(latin1.In(OnDisplay(bus->Environment())));

    std::string why;
    const auto texts = bus->ErrorBoxTexts(program.pid(), why);
    ASSERT_TRUE(texts.has_value()) << why << program.Stderr();
    // Standard error has the system's words as the locale writes them ("Système de fichiers
    // accessible en lecture seulement", with libc's French messages); the box shows them decoded.
    const std::string said = program.OwnStderr();
    const std::string prefix = "vesparo: Cannot write \"Status.lx\": create: ";
    ASSERT_EQ(said.rfind(prefix, 0), 0u) << said;
    const std::string message = Latin1ToUtf8(said.substr(9, said.size() - 10));
    EXPECT_NE(std::find(texts->begin(), texts->end(), message), texts->end())
        << message << " in " << ::testing::PrintToString(*texts);
    for (const std::string& text : *texts)
        EXPECT_EQ(text.find("\uFFFD"), std::string::npos) << text;
}

TEST_F(OnScreen, ASignalEndsTheProgramWithItsErrorBoxOpen)
{
    Program program;
    fs::create_directory(program.statusFile());   // Status.lx cannot be replaced
    program.Start(OnDisplay());
    auto windows = [&] {
        const std::string found = X("xdotool search --onlyvisible --pid " + std::to_string(program.pid()) + " 2>/dev/null");
        return std::count(found.begin(), found.end(), '\n');
    };
    for (int i = 0; i < 100 && windows() < 2; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(windows(), 2) << "the window and its error box; " << program.Stderr();

    ASSERT_TRUE(program.Signal(SIGTERM));
    const auto status = program.WaitForExit(5s);
    ASSERT_TRUE(status.has_value()) << "still running with its error box open";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(program.workingDirectory()))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"Status.lx"});
}

TEST_F(OnScreen, KeyboardStartsOnTheListAndReturnOrEnterClicksReset)
{
    vesparo::testing::MakeVethPair(*ns);
    NetworkNamespace::SendBytes("va", 1536);
    const std::string raw = PairStatus("0.00 B", "1.50 KB", "1.50 KB", "0.00 B");
    const std::string reset = PairStatus("0.00 B", "0,00 B", "0.00 B", "0,00 B", "0,00 B");
    // Off again: In counts what came since the Reset (nothing here), Out is raw.
    const std::string sinceReset = PairStatus("0.00 B", "1.50 KB", "0.00 B", "0.00 B");

    Program program;
    program.Start(OnDisplay());
    ASSERT_TRUE(program.WaitForStatus(Is(raw))) << program.ReadStatus().value_or("(none)") << program.Stderr();
    const std::string window = WindowOf(program.pid());
    ASSERT_FALSE(window.empty());
    // No window manager here: the test gives the window the keyboard as one would.
    int status = 0;
    X("timeout 10 xdotool windowfocus --sync " + window, &status);
    ASSERT_EQ(status, 0);
    auto type = [&](const std::string& keys) {
        int typed = 0;
        X("xdotool key --delay 20 " + keys, &typed);
        ASSERT_EQ(typed, 0) << keys;
    };

    type("space");
    std::this_thread::sleep_for(500ms);   // five cycles
    EXPECT_TRUE(Is(raw)(program.ReadStatus())) << "a first Space reached Reset";
    type("Tab Return");
    EXPECT_TRUE(program.WaitForStatus(Is(reset), 5s)) << "Tab, Return: " << program.ReadStatus().value_or("(none)");
    type("KP_Enter");
    EXPECT_TRUE(program.WaitForStatus(Is(sinceReset), 5s)) << "keypad Enter: " << program.ReadStatus().value_or("(none)");
    type("KP_Enter");
    EXPECT_TRUE(program.WaitForStatus(Is(reset), 5s)) << "keypad Enter again";
    type("space");
    EXPECT_TRUE(program.WaitForStatus(Is(sinceReset), 5s)) << "Space on the focused button";
    EXPECT_TRUE(program.Running());
}

// A kernel that never ends a dump's reply, never sends one, or sends what is not the reply: each
// refresh gives up on it within the dump's bounds, shows no interfaces, and says so once; the
// window answers the keyboard between refreshes.
TEST_F(OnScreen, DumpRepliesThatNeverEndGiveOneLineAndTheWindowStillClosesOnCtrlQ)
{
    for (const char* reply : {"silent", "endless", "foreign", "sequence"}) {
        SCOPED_TRACE(reply);
        Program program;
        Environment environment = OnDisplay({{"VESPARO_STALLED_REPLY", reply}});
        environment["LD_PRELOAD"] = vesparo::testing::BinDirectory() + "/fixtures/libvesparo_stalled_netlink.so";
        // The sanitizer's runtime wants to come first; here it comes second, and that is fine.
        environment["ASAN_OPTIONS"] = "fast_unwind_on_malloc=0:verify_asan_link_order=0";
        program.Start(environment);
        ASSERT_TRUE(program.WaitForStatus([](auto& s) { return s && s->empty(); }, 20s))
            << program.ReadStatus().value_or("(none)") << program.Stderr();
        const std::string window = WindowOf(program.pid());
        ASSERT_FALSE(window.empty());
        int status = 0;
        X("timeout 10 xdotool windowfocus --sync " + window, &status);
        ASSERT_EQ(status, 0);
        X("xdotool key ctrl+q", &status);
        ASSERT_EQ(status, 0);
        const auto exit = program.WaitForExit(10s);
        ASSERT_TRUE(exit.has_value()) << "the window did not close";
        EXPECT_TRUE(WIFEXITED(*exit) && WEXITSTATUS(*exit) == 0) << *exit;
        const std::string said = program.OwnStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.rfind("vesparo: the kernel's reply to the link dump did not end within ", 0), 0u) << said;
    }
}

TEST_F(OnScreen, WindowCarriesItsIcon)
{
    Program program;
    program.Start(OnDisplay());
    const std::string window = WindowOf(program.pid());
    ASSERT_FALSE(window.empty()) << program.Stderr();
    // xprop draws the icons it finds; a window without one reads "_NET_WM_ICON:  not found."
    const std::string icon = X("xprop -id " + window + " -notype _NET_WM_ICON");
    EXPECT_EQ(icon.rfind("_NET_WM_ICON = ", 0), 0u) << icon;
    EXPECT_NE(icon.find("Icon (48 x 48):"), std::string::npos) << icon.substr(0, 200);
}

// A 1024x768 screen, where a scaled window with its stored place would run off the edge.
class OnSmallScreen : public OnScreen {
protected:
    OnSmallScreen() : OnScreen("1024x768") {}
};

// At a larger scale the window and its stored place grow together: the window is moved onto the
// screen, whole, as little as it takes; at scale 1 it stays where it is stored.
TEST_F(OnSmallScreen, WholeWindowIsOnTheScreenAtLargerScales)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
        std::array<int, 4> expected;   // left, top, width, height; -1 for any that keeps it whole on the screen
    };
    const Case cases[] = {
        {"scale 1", {}, {274, 261, 333, 334}},
        // 512x384 as the window sees it: pushed left and up by as much as it overhangs.
        {"scale 2", {{"QT_SCALE_FACTOR", "2"}}, {2 * (512 - 333), 2 * (384 - 334), 666, 668}},
        {"a font resolution of 144", {{"QT_FONT_DPI", "144"}}, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program program;
        program.Start(OnDisplay(c.environment));
        const std::string window = WindowOf(program.pid());
        ASSERT_FALSE(window.empty()) << program.Stderr();
        std::this_thread::sleep_for(300ms);
        const std::string info = X("xwininfo -id " + window);
        std::array<int, 4> seen{};
        const char* const fields[] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const std::size_t at = info.find(fields[i]);
            ASSERT_NE(at, std::string::npos) << info;
            seen[i] = std::stoi(info.substr(at + std::strlen(fields[i])));
        }
        program.Stop();
        EXPECT_GE(seen[0], 0);
        EXPECT_GE(seen[1], 0);
        EXPECT_LE(seen[0] + seen[2], 1024) << info;
        EXPECT_LE(seen[1] + seen[3], 768) << info;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (c.expected[i] >= 0) {
                EXPECT_EQ(seen[i], c.expected[i]) << fields[i];
            }
        }
    }
}

TEST_F(OnScreen, QtOptionsOnTheCommandLineChangeNothing)
{
    // The window as it looks and sits: its place and size, its title and its pixels.
    struct Seen {
        std::string geometry;
        std::string title;
        std::string pixels;
    };
    vesparo::testing::TempDir files;
    std::ofstream(files.path() / "red.qss") << "* { background: red; color: yellow; }\n";
    auto look = [&](const std::vector<std::string>& arguments) {
        Seen seen;
        Program program;
        program.Start(OnDisplay(), arguments);
        if (!program.WaitForStatus([](auto& s) { return s.has_value(); })) {
            const auto ended = program.WaitForExit(std::chrono::milliseconds(0));
            ADD_FAILURE() << "no status file; " << (ended ? "ended with wait status " + std::to_string(*ended) : "running")
                          << "; " << program.Stderr();
        }
        const std::string window = WindowOf(program.pid());
        if (window.empty())
            return seen;
        std::this_thread::sleep_for(400ms);   // painted, and four more cycles
        const std::string info = X("xwininfo -id " + window);
        for (const char* field : {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"}) {
            const std::size_t at = info.find(field);
            if (at != std::string::npos)
                seen.geometry += info.substr(at, info.find('\n', at) - at) + "; ";
        }
        seen.title = X("xdotool getwindowname " + window);
        seen.pixels = X("xwd -silent -id " + window + " | convert xwd:- rgb:-");
        return seen;
    };

    const Seen plain = look({});
    ASSERT_FALSE(plain.geometry.empty());
    EXPECT_NE(plain.geometry.find("Absolute upper-left X:  274;"), std::string::npos) << plain.geometry;
    EXPECT_NE(plain.geometry.find("Width: 333;"), std::string::npos) << plain.geometry;
    ASSERT_EQ(plain.pixels.size(), 333u * 334u * 3u);

    const std::string qss = (files.path() / "red.qss").string();
    const std::vector<std::vector<std::string>> cases = {
        {"-stylesheet", qss},
        {"-reverse"},
        {"-qwindowgeometry", "10x10+0+0"},
        {"-qwindowtitle", "Forged"},
        {"-style", "windows"},
        {"-platform", "offscreen"},
        // Nor do arguments that resemble its own two.
        {"-h"},
        {"--version=1"},
        {"-help"},
        {"-stylesheet", qss, "-reverse", "-qwindowgeometry", "10x10+0+0"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const Seen seen = look(arguments);
        EXPECT_EQ(seen.geometry, plain.geometry);
        EXPECT_EQ(seen.title, plain.title);
        EXPECT_TRUE(seen.pixels == plain.pixels) << "the window looks different";
    }
}

TEST_F(ReadOnScreen, AScreenReaderMeetsAFrameNamedVesparoAndItsNamedListWithTheFocus)
{
    Program program;
    program.Start(OnDisplay(bus->Environment()));
    const std::string window = WindowOf(program.pid());
    ASSERT_FALSE(window.empty()) << program.Stderr();
    // No window manager here: the test gives the window the keyboard as one would.
    int status = 0;
    X("timeout 10 xdotool windowfocus --sync " + window, &status);
    ASSERT_EQ(status, 0);

    std::string whyNot;
    const auto seen = bus->Window(program.pid(), whyNot);
    ASSERT_TRUE(seen.has_value()) << whyNot;
    using Named = std::pair<std::string, std::string>;
    EXPECT_EQ(seen->windows, std::vector<Named>{Named("frame", "Vesparo")});
    EXPECT_EQ(seen->listName, "Vesparo");
    EXPECT_EQ(seen->listDescription.rfind("Network interfaces: ", 0), 0u) << seen->listDescription;
    EXPECT_TRUE(seen->listFocused);
    EXPECT_EQ(program.OwnStderr(), "");
}

// The list's focus mark is drawn from the start: the list looks at once as it does when the
// keyboard brings the focus back to it, and not as it does without the focus.
TEST_F(OnScreen, ListShowsItsFocusMarkFromTheStart)
{
    Program program;
    program.Start(OnDisplay());
    // Only lo, with nothing sent: rows that do not change between the pictures.
    const std::string zero = "In (Byte): 0.00 B\r\nOut (Byte): 0.00 B\r\n";
    ASSERT_TRUE(program.WaitForStatus(Is(zero))) << program.ReadStatus().value_or("(none)") << program.Stderr();
    const std::string window = WindowOf(program.pid());
    ASSERT_FALSE(window.empty());
    int status = 0;
    X("timeout 10 xdotool windowfocus --sync " + window, &status);
    ASSERT_EQ(status, 0);
    // The list's area (7, 37, 306 x 195 in the window), as RGB bytes.
    auto list = [&] {
        std::this_thread::sleep_for(300ms);   // repainted, three more cycles
        return X("xwd -silent -id " + window + " | convert xwd:- -crop 306x195+7+37 rgb:-");
    };
    auto type = [&](const std::string& keys) {
        int typed = 0;
        X("xdotool key --delay 20 " + keys, &typed);
        ASSERT_EQ(typed, 0) << keys;
    };

    // The picture once it shows what is looked for, or after 5 s as it then is: a key takes
    // its time to reach a slow program (built with the sanitizers, say) and to be drawn.
    auto listOnce = [&](const std::function<bool(const std::string&)>& shows) {
        std::string seen = list();
        for (int i = 0; i < 16 && !shows(seen); ++i)
            seen = list();
        return seen;
    };

    const std::string atStart = list();
    ASSERT_EQ(atStart.size(), 306u * 195u * 3u);
    type("Tab");
    const std::string unfocused = listOnce([&](const std::string& seen) { return seen != atStart; });
    type("shift+Tab");
    const std::string focusedAgain = listOnce([&](const std::string& seen) { return seen == atStart; });
    EXPECT_FALSE(unfocused == atStart) << "no focus mark at the start";
    EXPECT_TRUE(focusedAgain == atStart) << "the list looks different once the keyboard brought the focus back";
}
