// The real vesparo.exe under Wine, read and driven from outside through the Win32 API as a
// user's desktop would: its window, its controls, keys and clicks, the error box and closing.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "win32/resource.h"
#include "win32/tests/vesparo_process.h"

using namespace vesparo::testing;
namespace fs = std::filesystem;

namespace {

// Checks each aspect of the program from two sides: window messages and screen pixels show what
// the user would see, and Status.lx shows what the refresh cycle wrote. The fixture waits until
// the window exists and the file holds an Out line, so a test body starts after a completed write.
// Reset mode has no direct query here, so it is inferred from the Out lines matching the fixed
// text below. Effects that arrive in the other process's own time are polled, while things that
// must not happen get a fixed wait. The unwritable-file test builds its own process, because the
// fixture's wait for an Out line could not succeed there.
constexpr const char* kResetOutLine = "Out (Byte): 0,00 B";

// Keeps the lines in file order. Calling rfind with position 0 matches only at the start of a
// line, so the same words further along do not count.
std::vector<std::string> OutLines(const std::string& status)
{
    std::vector<std::string> out;
    for (const std::string& line : Lines(status))
        if (line.rfind("Out (Byte): ", 0) == 0)
            out.push_back(line);
    return out;
}

// One interface with any other Out text is enough to make this false. The emptiness test matters
// because all_of holds for an empty range: a status without Out lines would otherwise pass as
// Reset mode.
bool InResetMode(const std::string& status)
{
    const auto out = OutLines(status);
    return !out.empty() && std::all_of(out.begin(), out.end(), [](const std::string& l) { return l == kResetOutLine; });
}

std::wstring RowOf(HWND list, int row)
{
    // The length excludes the terminator, and LB_ERR means there is no such row. That case gets a
    // readable marker, so a comparison fails with a clear text.
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    if (length == LB_ERR)
        return L"<no row>";
    // One extra character leaves room for the terminator that LB_GETTEXT writes; the resize to the
    // returned count drops it again.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

// A size of the window's at 96 dots per inch, on this screen (the run with a larger setting
// checks that the whole window grows with its font; the window's own tests, which can read
// its font, check that its texts fit).
int Scaled(int size)
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // MulDiv rounds to the nearest whole number instead of cutting off: 333 at 144 dots per inch
    // is 499.5 and gives 500. At 96 the size comes back unchanged.
    return MulDiv(size, dpi, 96);
}

// The switch happens across processes, so it is polled for up to five seconds. The result of the
// wait is dropped; a window that stays behind shows up only in the caller's later checks.
void Foreground(HWND window)
{
    SetForegroundWindow(window);
    Eventually([&] { return GetForegroundWindow() == window; }, 5000);
}

// A started program with its window up and its first refresh written.
class RunningProgram : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use the handles
    // without checking them again.
    void SetUp() override
    {
        ASSERT_TRUE(program_.started()) << program_.whyNot();
        window_ = program_.WaitForWindow();
        ASSERT_NE(window_, nullptr) << "no visible TForm1 window captioned \"Vesparo\"";
        ASSERT_TRUE(program_.WaitForStatus([](const std::string& s) { return !OutLines(s).empty(); }))
            << "no Out line in Status.lx";
        const auto children = Children(window_);
        // The count is checked before indexing. The positions rely on the list coming first and
        // the button second, which the test of the controls' order verifies by class name.
        ASSERT_EQ(children.size(), 4u);
        list_ = children[0];
        button_ = children[1];
    }

    // Reset mode is seen by the Out lines, which read "0,00 B" only in Reset mode once an
    // interface has sent something.
    void RequireTraffic()
    {
        const auto status = program_.Status();
        ASSERT_TRUE(status);
        // Tests call this before they touch Reset, so a status that already looks like Reset mode
        // means that each Out counter shows zero.
        if (InResetMode(*status))
            GTEST_SKIP() << "no interface has sent a byte, so Reset mode cannot be told apart";
    }

    // GoogleTest builds a new fixture object for each test, so a mode switched on in one test does
    // not carry over to the next.
    VesparoProcess program_;
    HWND window_ = nullptr;
    HWND list_ = nullptr;
    HWND button_ = nullptr;
};

using Window = RunningProgram;
using Keyboard = RunningProgram;
using Mouse = RunningProgram;

}  // namespace

// Window, Keyboard and Mouse are the same fixture under three names, which only group the results.
TEST_F(Window, FrameAsStored)
{
    EXPECT_EQ(ClassName(window_), L"TForm1");
    EXPECT_EQ(WindowText(window_), L"Vesparo");

    RECT client{};
    GetClientRect(window_, &client);
    EXPECT_EQ(client.right - client.left, Scaled(333));
    EXPECT_EQ(client.bottom - client.top, Scaled(334));
    RECT frame{};
    GetWindowRect(window_, &frame);
    // The position is compared in plain pixels, without Scaled, while the client size above grows
    // with the screen's setting.
    EXPECT_EQ(frame.left, 274);
    EXPECT_EQ(frame.top, 261);

    const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
    // Comparing with the whole value matters for WS_CAPTION, which is made of two style bits: a
    // non-zero test would pass with only one of them set.
    for (const LONG_PTR bit : {WS_CAPTION, WS_SYSMENU, WS_MINIMIZEBOX})
        EXPECT_EQ(style & bit, bit) << std::hex << "style " << style << " lacks " << bit;
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0) << "maximizable";
    EXPECT_EQ(style & WS_THICKFRAME, 0) << "resizable";
    // Where a sizing border would be, the frame is a plain border that cannot be dragged.
    EXPECT_EQ(SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(frame.right - 1, frame.bottom - 1)), HTBORDER);
    EXPECT_EQ(SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(frame.left, (frame.top + frame.bottom) / 2)), HTBORDER);

    // The icon travels inside the program, so the one file is all a user needs. (Wine answers
    // WM_GETICON from another process with nothing, so the picture shows the title bar's.)
    HMODULE image = LoadLibraryExW((ProgramFolder() / "vesparo.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(IDI_VESPARO), MAKEINTRESOURCEW(14)), nullptr) << "no icon";  // RT_GROUP_ICON
    FreeLibrary(image);

    // The empty space below the labels shows the button face colour.
    POINT below{Scaled(200), Scaled(320)};
    // The second label ends at 256 + 13 = 269 and the client area at 334, so a point at 320 lies
    // clear of the controls. It is converted because the pixel is read from the screen, where the
    // window has to be really visible.
    ClientToScreen(window_, &below);
    HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, below.x, below.y);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(colour, GetSysColor(COLOR_BTNFACE)) << std::hex << colour;
}

TEST_F(Window, ControlsInTabOrderWithTheirBounds)
{
    struct Expected {
        const wchar_t* className;
        const wchar_t* text;
        RECT bounds;
        bool tabStop;
    };
    // Left, top, width and height at 96 dots per inch.
    const auto bounds = [](int left, int top, int width, int height) {
        // Left and width are scaled separately and then added, which can differ from scaling the
        // sum. At 144 dots per inch the list's bottom is 56 + 293 = 349, whereas Scaled(232) would
        // give 348.
        return RECT{Scaled(left), Scaled(top), Scaled(left) + Scaled(width), Scaled(top) + Scaled(height)};
    };
    const Expected expected[] = {
        {L"ListBox", L"", bounds(7, 37, 306, 195), true},
        {L"Button", L"Reset", bounds(7, 11, 306, 20), true},
        {L"Static", L"Label1", bounds(8, 240, 32, 13), false},
        {L"Static", L"Label2", bounds(8, 256, 32, 13), false},
    };
    const auto children = Children(window_);
    ASSERT_EQ(children.size(), std::size(expected));
    for (std::size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        // Window class names ignore case in Win32, so the spelling the system reports may differ
        // from the one in the table.
        EXPECT_EQ(_wcsicmp(ClassName(children[i]).c_str(), e.className), 0);
        if (i > 0) {
            EXPECT_EQ(WindowText(children[i]), e.text);
        }
        const RECT r = RectInParent(children[i]);
        EXPECT_EQ(r.left, e.bounds.left);
        EXPECT_EQ(r.top, e.bounds.top);
        EXPECT_EQ(r.right, e.bounds.right);
        EXPECT_EQ(r.bottom, e.bounds.bottom);
        EXPECT_EQ((GetWindowLongPtrW(children[i], GWL_STYLE) & WS_TABSTOP) != 0, e.tabStop);
    }

    const LONG_PTR listStyle = GetWindowLongPtrW(list_, GWL_STYLE);
    // Sorting would tear the interface blocks apart, since their rows have meaning only in the
    // order they were added.
    EXPECT_EQ(listStyle & LBS_SORT, 0) << "sorted";
    EXPECT_EQ(listStyle & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL), 0) << "more than one row can be selected";
    EXPECT_EQ(SendMessageW(list_, LB_GETITEMHEIGHT, 0, 0), Scaled(13));
    EXPECT_EQ(FocusOf(window_), list_) << "the list has no focus at start";
}

TEST_F(Window, ListShowsTheBlocksAndOneRowPerAddress)
{
    // Status.lx holds two lines per interface.
    const std::size_t interfaces = Lines(*program_.Status()).size() / 2;
    ASSERT_GT(interfaces, 0u);
    const auto rows = static_cast<std::size_t>(SendMessageW(list_, LB_GETCOUNT, 0, 0));
    // Each interface takes five rows, and at least one address row follows. Four status lines mean
    // two interfaces, so ten block rows and eleven or more in total.
    ASSERT_GE(rows, 5 * interfaces + 1);
    for (std::size_t block = 0; block < interfaces; ++block) {
        SCOPED_TRACE(block);
        const int first = static_cast<int>(5 * block);
        EXPECT_EQ(RowOf(list_, first).rfind(L"Description: ", 0), 0u);
        EXPECT_EQ(RowOf(list_, first + 1).rfind(L"MAC-adress: ", 0), 0u);
        EXPECT_EQ(RowOf(list_, first + 2).rfind(L"In (Byte): ", 0), 0u);
        EXPECT_EQ(RowOf(list_, first + 3).rfind(L"Out (Byte): ", 0), 0u);
        EXPECT_EQ(RowOf(list_, first + 4), std::wstring(49, L'-'));
    }
    // Every IPv4 address of the machine on a row of its own; loopback among them.
    bool loopback = false;
    for (std::size_t row = 5 * interfaces; row < rows; ++row) {
        const std::wstring text = RowOf(list_, static_cast<int>(row));
        EXPECT_EQ(text.rfind(L"IP = ", 0), 0u) << "row " << row << ": " << text;
        // The prefix has five characters and the closing comma and space two, so more than seven
        // means that something stands between them.
        EXPECT_TRUE(text.size() > 7 && text.compare(text.size() - 2, 2, L", ") == 0) << "row " << row << ": " << text;
        loopback = loopback || text == L"IP = \"localhost\", ";
    }
    EXPECT_TRUE(loopback);
}

TEST_F(Window, GoesOnRefreshingWhileMinimized)
{
    ShowWindow(window_, SW_MINIMIZE);
    ASSERT_TRUE(Eventually([&] { return IsIconic(window_) != FALSE; }));
    const auto written = [&] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExW((program_.folder() / "Status.lx").c_str(), GetFileExInfoStandard, &data);
        // Joins the two halves of the file time into one number that can be compared. If the
        // attributes cannot be read, the zeroed data gives 0, which never counts as newer, and the
        // polling goes on.
        return ULARGE_INTEGER{{data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime}}.QuadPart;
    };
    // Taken only after the window is known to be minimized, so a write made before that cannot
    // satisfy the check.
    const auto before = written();
    EXPECT_TRUE(Eventually([&] { return written() > before; }, 5000)) << "Status.lx not rewritten while minimized";
    ShowWindow(window_, SW_RESTORE);
}

TEST_F(Window, ClosingEndsTheProgramWithStatusZeroAndLeavesOnlyTheStatusFile)
{
    PostMessageW(window_, WM_CLOSE, 0, 0);
    const auto status = program_.WaitForExit();
    ASSERT_TRUE(status) << "still running after WM_CLOSE";
    EXPECT_EQ(*status, 0u);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(program_.folder()))
        left.push_back(entry.path().filename().string());
    // Comparing the whole listing also catches temporary files left behind, not just a missing
    // status file.
    EXPECT_EQ(left, std::vector<std::string>{"Status.lx"});
}

TEST_F(Keyboard, TabMovesTheFocusBetweenTheListAndTheButton)
{
    Foreground(window_);
    ASSERT_EQ(FocusOf(window_), list_);
    // The low four bits of a button's style hold its type as a number, not as separate flags, so
    // they are masked out and compared as a whole.
    const auto isDefault = [&] { return (GetWindowLongPtrW(button_, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON; };
    const auto defaultId = [&] { return SendMessageW(window_, DM_GETDEFID, 0, 0); };
    EXPECT_FALSE(isDefault());
    EXPECT_NE(HIWORD(defaultId()), DC_HASDEFID);

    PressKey(VK_TAB);
    ASSERT_TRUE(Eventually([&] { return FocusOf(window_) == button_; })) << "Tab did not reach Reset";
    // The focused button is the default one, which is what Return clicks in a dialog.
    EXPECT_TRUE(isDefault());
    EXPECT_EQ(defaultId(), MAKELRESULT(GetDlgCtrlID(button_), DC_HASDEFID));

    // The list and the button are the only tab stops, so a second Tab wraps round to the list.
    PressKey(VK_TAB);
    EXPECT_TRUE(Eventually([&] { return FocusOf(window_) == list_; })) << "Tab did not come back to the list";
    EXPECT_FALSE(isDefault());
    EXPECT_NE(HIWORD(defaultId()), DC_HASDEFID);
}

// Each key toggles the mode, so every press waits until the status file shows the previous one's
// effect. Pressed without waiting, two keys could cancel out between two writes and leave nothing
// to see.
TEST_F(Keyboard, SpaceAndReturnOnTheFocusedResetButtonClickIt)
{
    RequireTraffic();
    Foreground(window_);
    PressKey(VK_TAB);
    ASSERT_TRUE(Eventually([&] { return FocusOf(window_) == button_; }));
    PressKey(VK_SPACE);
    ASSERT_TRUE(program_.WaitForStatus(InResetMode)) << "Space did not switch Reset mode on";
    PressKey(VK_RETURN);
    ASSERT_TRUE(program_.WaitForStatus([](const std::string& s) { return !InResetMode(s); }))
        << "Return did not switch Reset mode off";
    PressKey(VK_RETURN);
    EXPECT_TRUE(program_.WaitForStatus(InResetMode)) << "Return did not switch Reset mode on";
}

TEST_F(Keyboard, ReturnAndSpaceOnTheListClickNothing)
{
    RequireTraffic();
    Foreground(window_);
    ASSERT_EQ(FocusOf(window_), list_);
    PressKey(VK_RETURN);
    PressKey(VK_SPACE);
    PressKey(VK_ESCAPE);
    // Ten cycles later the mode is still off and the window still open.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // There is no event to wait for when nothing should change, so the state is read once after
    // the fixed pause.
    const auto status = program_.Status();
    ASSERT_TRUE(status);
    EXPECT_FALSE(InResetMode(*status));
    EXPECT_TRUE(IsWindow(window_));
}

TEST_F(Mouse, ClickOnResetSwitchesResetModeOn)
{
    RequireTraffic();
    Foreground(window_);
    RECT button{};
    GetWindowRect(button_, &button);
    // GetWindowRect answers in screen coordinates, so the midpoint needs no conversion.
    ClickAt({(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    EXPECT_TRUE(program_.WaitForStatus(InResetMode)) << "a click on Reset did not switch Reset mode on";
}

// Ctrl+C and the list's context menu put the row, or an interface's hardware address alone, on
// the clipboard, read back here as another program reads it; an address row offers the row alone.
TEST_F(Mouse, CtrlCAndTheContextMenuCopyTheRowOrTheHardwareAddress)
{
    Foreground(window_);
    ASSERT_EQ(FocusOf(window_), list_);
    const std::wstring label = L"MAC-adress: ";
    const std::wstring hardwareLine = RowOf(list_, 1);
    ASSERT_EQ(hardwareLine.substr(0, label.size()), label);
    const std::wstring hardwareAddress = hardwareLine.substr(label.size());
    const int addressRow = static_cast<int>(SendMessageW(list_, LB_GETCOUNT, 0, 0)) - 1;
    ASSERT_GT(addressRow, 4);

    // Ctrl+C on the selected row, selected as the keyboard would.
    SendMessageW(list_, LB_SETCURSEL, 1, 0);
    ClearClipboard();
    PressChord(VK_CONTROL, 'C');
    EXPECT_TRUE(Eventually([&] { return ClipboardText() == hardwareLine; }, 5000))
        << "clipboard: " << testing::PrintToString(ClipboardText());
    EXPECT_EQ(SendMessageW(list_, LB_GETCURSEL, 0, 0), 1) << "Ctrl+C moved the selection";

    // The menu, with a right click on a row; its items chosen with the keyboard, as a user may.
    const auto menuOn = [&](int row) -> HWND {
        SendMessageW(list_, LB_SETTOPINDEX, static_cast<WPARAM>(row), 0);
        RECT item{};
        SendMessageW(list_, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        ClientToScreen(list_, &at);
        ClickAt(at, true);
        HWND menu = nullptr;
        Eventually([&] { return (menu = FindWindowW(L"#32768", nullptr)) != nullptr && IsWindowVisible(menu); }, 5000);
        return menu;
    };
    // The second Down comes back to the first item where there is only one.
    const struct {
        int row;
        int downs;
        std::wstring copied;
    } cases[] = {
        {1, 1, hardwareLine},
        {3, 2, hardwareAddress},   // the Out line's counts change; its interface's address does not
        {4, 2, hardwareAddress},
        {addressRow, 1, RowOf(list_, addressRow)},
        {addressRow, 2, RowOf(list_, addressRow)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ClearClipboard();
        HWND menu = menuOn(c.row);
        ASSERT_NE(menu, nullptr) << "no menu came up";
        for (int i = 0; i < c.downs; ++i)
            PressKey(VK_DOWN);
        PressKey(VK_RETURN);
        EXPECT_TRUE(Eventually([&] { return ClipboardText() == c.copied; }, 5000))
            << "clipboard: " << testing::PrintToString(ClipboardText());
        EXPECT_TRUE(Eventually([] { return FindWindowW(L"#32768", nullptr) == nullptr ||
                                           !IsWindowVisible(FindWindowW(L"#32768", nullptr)); }, 5000));
    }
    EXPECT_EQ(SendMessageW(list_, LB_GETCURSEL, 0, 0), 1) << "the menu moved the selection";
    EXPECT_TRUE(program_.WaitForStatus([](const std::string& s) { return !OutLines(s).empty(); }))
        << "refreshing stopped";
}

TEST(StatusFile, UnwritableShowsExactlyOneErrorBoxAndTheWindowStaysUsable)
{
    // A directory that already has the name Status.lx prevents a file of that name from being
    // created, which forces the write failure.
    VesparoProcess program([](const fs::path& folder) { fs::create_directory(folder / "Status.lx"); });
    ASSERT_TRUE(program.started()) << program.whyNot();
    HWND window = program.WaitForWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Eventually([&] { return !program.MessageBoxes().empty(); }, 15000)) << "no error box";
    // Ten more intervals: refreshing has stopped, so no second box comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto boxes = program.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    std::wstring message;
    // The box's children include its button as well as its text, so the text is found by the file
    // name in it. If no child matches, the message stays empty and the prefix check fails.
    for (HWND child : Children(boxes[0]))
        if (WindowText(child).find(L"Status.lx") != std::wstring::npos)
            message = WindowText(child);
    EXPECT_EQ(message.rfind(L"Cannot write \"Status.lx\": ", 0), 0u) << "the box does not give the reason";

    // This is the message a click on OK would send to the box.
    PostMessageW(boxes[0], WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(Eventually([&] { return program.MessageBoxes().empty(); }));
    // The earlier pause ran with the box still open; this one covers the time after it is
    // dismissed, when a refresh that was still going would fail again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(program.MessageBoxes().empty()) << "the box came back: refreshing did not stop";

    DWORD_PTR answer = 0;
    // WM_NULL asks for nothing, so an answer only shows that the window's thread is handling
    // messages. A result of zero means a timeout or a hung window.
    EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer), 0)
        << "the message loop does not go on";
    PostMessageW(window, WM_CLOSE, 0, 0);
    const auto status = program.WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0u);
}

// One program writes the status file of a folder: a second start there shows one error box
// naming the folder and, once it is closed, ends with status 1, never opening a window; the first
// goes on. A start in another folder runs as before, and so does one after the first was ended
// without a chance to clean up.
TEST(StatusFile, SecondStartInTheSameFolderSaysSoAndEnds)
{
    auto first = std::make_unique<VesparoProcess>();
    ASSERT_TRUE(first->started()) << first->whyNot();
    ASSERT_NE(first->WaitForWindow(), nullptr);
    ASSERT_TRUE(first->WaitForStatus([](const std::string& s) { return !OutLines(s).empty(); }));
    const fs::path folder = first->folder();
    {
        VesparoProcess second({}, folder);
        ASSERT_TRUE(second.started()) << second.whyNot();
        ASSERT_TRUE(Eventually([&] { return !second.MessageBoxes().empty(); }, 15000)) << "no error box";
        const auto boxes = second.MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        std::wstring message;
        for (HWND child : Children(boxes[0]))
            if (WindowText(child).find(L"Status.lx") != std::wstring::npos)
                message = WindowText(child);
        EXPECT_EQ(message, L"Vesparo already runs in this folder and writes \"Status.lx\" there (folder \"" +
                               fs::canonical(folder).wstring() + L"\")");
        EXPECT_TRUE(VesparoWindows(second.processId(), L"TForm1").empty());
        PostMessageW(boxes[0], WM_COMMAND, IDOK, 0);
        const auto status = second.WaitForExit();
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 1u);
    }
    EXPECT_NE(first->WaitForWindow(1000), nullptr);
    {
        VesparoProcess other;
        ASSERT_TRUE(other.started()) << other.whyNot();
        EXPECT_NE(other.WaitForWindow(), nullptr);
        EXPECT_TRUE(other.MessageBoxes().empty());
    }
    // Ended as a crash ends it: the system lets the claim go.
    first->Terminate();
    VesparoProcess next({}, folder);
    ASSERT_TRUE(next.started()) << next.whyNot();
    EXPECT_NE(next.WaitForWindow(), nullptr);
    EXPECT_TRUE(next.MessageBoxes().empty());
}
