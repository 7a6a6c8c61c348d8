// Form1 in the test's own process, over a stand-in interface table and status file, for the
// cycle's outcomes that the real program under Wine never meets.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/stand_in_table.h"
#include "win32/main_window.h"
#include "win32/tests/paint_log.h"
#include "win32/tests/vesparo_process.h"
#include "win32/work_area.h"

using namespace vesparo;
using vesparo::testing::Eventually;
using vesparo::testing::VesparoWindows;
using vesparo::testing::WindowText;
using vesparo::testing::Children;
using vesparo::testing::ClassName;
using vesparo::testing::PaintLog;

namespace {

// What the stand-ins saw, shared with the test.
struct Seen {
    StandInTable* table = nullptr;   // owned by the window's cycle
    int writes = 0;
    std::vector<std::string> lines;   // the list at the last status write
};

CycleSources StandIns(OpenOutcome outcome, Seen& seen, std::optional<std::string> writeFailure = std::nullopt)
{
    auto table = std::make_unique<StandInTable>();
    table->library = "IPHLPAPI.DLL";
    table->function = "GetIfTable2";
    table->outcome = outcome;
    table->refusal = "stand-in says no";
    table->rows = {{.index = 1, .description = "lo", .inOctets = 2048, .outOctets = 2048},
                   {.index = 2, .description = "eth0", .physicalAddressLength = 6,
                    .physicalAddress = {2, 0, 0x5e, 0x10, 0, 1}, .inOctets = 1536 * 1024, .outOctets = 77}};
    seen.table = table.get();
    CycleSources sources;
    sources.table = std::move(table);
    sources.queryAddresses = [] { return std::vector<std::string>{"127.0.0.1", "192.0.2.5"}; };
    sources.writeStatus = [&seen, writeFailure](const DisplayList& list, std::size_t) {
        ++seen.writes;
        seen.lines.clear();
        for (std::size_t i = 0; i < list.Count(); ++i)
            seen.lines.push_back(list.Get(i));
        return writeFailure;
    };
    sources.separators = {".", ","};
    return sources;
}

// The screen's dots per inch, which the window's fonts and bounds are scaled by.
int ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// Runs the message loop as the program does (the form's dialog keys first) until `done` holds
// or `ms` have passed; the quit message's exit status if the window ended the loop first.
std::optional<WPARAM> RunLoop(TForm1& form, int ms, const std::function<bool()>& done = [] { return false; })
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && !done()) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                return message.wParam;
            if (!form.TranslateDialogKeys(message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return std::nullopt;
}

// Opens Form1 as the program does; at the end takes it down with the quit message it leaves.
class MainWindow : public ::testing::Test {
protected:
    TForm1* Open(CycleSources sources)
    {
        form_ = TForm1::Create(GetModuleHandleW(nullptr), std::move(sources));
        if (form_ != nullptr)
            form_->Show(SW_SHOWNORMAL);
        return form_.get();
    }

    void TearDown() override
    {
        form_.reset();
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    std::unique_ptr<TForm1> form_;
};

}  // namespace

TEST_F(MainWindow, RefreshesTheListAndResetSwitchesTheModeForTheNextCycle)
{
    Seen seen;
    TForm1* form = Open(StandIns(OpenOutcome::Bound, seen));
    ASSERT_NE(form, nullptr);
    // Cycles one after another, the timer started again after each.
    EXPECT_FALSE(RunLoop(*form, 10000, [&] { return seen.writes >= 3; }));
    ASSERT_GE(seen.writes, 3);
    ASSERT_EQ(seen.lines.size(), 11u);
    EXPECT_EQ(seen.lines[3], "Out (Byte): 2.00 KB");
    EXPECT_EQ(seen.lines[7], "In (Byte): 1.50 MB");
    // Blocks, then the address line as a row per address.
    EXPECT_EQ(SendMessageW(form->ListBox1, LB_GETCOUNT, 0, 0), 12);

    SendMessageW(form->Button6, BM_CLICK, 0, 0);
    // The click falls between two cycles and shows in the next one.
    const int before = seen.writes;
    EXPECT_FALSE(RunLoop(*form, 10000, [&] { return seen.writes > before; }));
    ASSERT_GT(seen.writes, before);
    EXPECT_EQ(seen.lines[3], "Out (Byte): 0,00 B");
    EXPECT_EQ(seen.lines[8], "Out (Byte): 0,00 B");
}

TEST_F(MainWindow, DrawsWithMsSansSerifAtHeight10OnButtonFace)
{
    Seen seen;
    TForm1* form = Open(StandIns(OpenOutcome::LibraryMissing, seen));
    ASSERT_NE(form, nullptr);
    for (HWND control : {form->ListBox1, form->Button6, form->Label1, form->Label2}) {
        SCOPED_TRACE(ClassName(control));
        auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        LOGFONTW asked{};
        ASSERT_NE(GetObjectW(font, sizeof asked, &asked), 0);
        EXPECT_STREQ(asked.lfFaceName, L"MS Sans Serif");
        EXPECT_EQ(asked.lfHeight, -MulDiv(10, ScreenDpi(), 96));
        // The face the system really drew with, which a prefix without the font would replace.
        HDC dc = GetDC(control);
        HGDIOBJ previous = SelectObject(dc, font);
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, face);
        SelectObject(dc, previous);
        ReleaseDC(control, dc);
        EXPECT_STREQ(face, L"MS Sans Serif");
    }
    EXPECT_EQ(GetClassLongPtrW(form->Handle, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
}

TEST_F(MainWindow, CaptionsAndRowsFitTheirControlsAtTheScreensDpi)
{
    Seen seen;
    TForm1* form = Open(StandIns(OpenOutcome::LibraryMissing, seen));
    ASSERT_NE(form, nullptr);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(form->Label1, WM_GETFONT, 0, 0));
    HDC dc = GetDC(form->Handle);
    const HGDIOBJ previous = SelectObject(dc, font);
    const auto extent = [&](const std::wstring& text) {
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size;
    };
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const SIZE labelCaption = extent(L"Label1");
    const SIZE resetCaption = extent(L"Reset");
    SelectObject(dc, previous);
    ReleaseDC(form->Handle, dc);

    for (HWND label : {form->Label1, form->Label2}) {
        RECT client{};
        GetClientRect(label, &client);
        EXPECT_LE(labelCaption.cx, client.right) << "a label's caption is cut off";
        EXPECT_LE(labelCaption.cy, client.bottom) << "a label's caption is cut off";
    }
    RECT button{};
    GetClientRect(form->Button6, &button);
    EXPECT_LT(resetCaption.cy, button.bottom);
    EXPECT_LE(metrics.tmHeight, SendMessageW(form->ListBox1, LB_GETITEMHEIGHT, 0, 0)) << "rows cut their text off";
}

TEST_F(MainWindow, MovedToAScreenOfOtherDpiItsFontControlsAndFrameFollow)
{
    Seen seen;
    TForm1* form = Open(StandIns(OpenOutcome::Bound, seen));
    ASSERT_NE(form, nullptr);
    // A first refresh fills the list; the loop does not run again below, so none comes after.
    EXPECT_FALSE(RunLoop(*form, 10000, [&] { return seen.writes > 0; }));
    const LRESULT extentBefore = SendMessageW(form->ListBox1, LB_GETHORIZONTALEXTENT, 0, 0);
    ASSERT_GT(extentBefore, 0);
    const auto child = [&](HWND control) {
        RECT bounds{};
        GetWindowRect(control, &bounds);
        MapWindowPoints(nullptr, form->Handle, reinterpret_cast<POINT*>(&bounds), 2);
        return RECT{bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top};
    };
    // Twice the screen's setting, and back: each time as a window made at that setting.
    for (const int dpi : {2 * ScreenDpi(), ScreenDpi()}) {
        SCOPED_TRACE(dpi);
        const auto at = [dpi](int size) { return MulDiv(size, dpi, 96); };
        RECT frame{};
        GetWindowRect(form->Handle, &frame);
        frame.right = frame.left + at(340);
        frame.bottom = frame.top + at(360);
        SendMessageW(form->Handle, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&frame));

        RECT now{};
        GetWindowRect(form->Handle, &now);
        EXPECT_TRUE(EqualRect(&now, &frame)) << "the frame is not the one proposed";
        const struct {
            HWND control;
            RECT bounds;
        } controls[] = {{form->ListBox1, {7, 37, 306, 195}}, {form->Button6, {7, 11, 306, 20}},
                        {form->Label1, {8, 240, 32, 13}}, {form->Label2, {8, 256, 32, 13}}};
        for (const auto& [control, bounds] : controls) {
            SCOPED_TRACE(ClassName(control));
            const RECT placed = child(control);
            EXPECT_EQ(placed.left, at(bounds.left));
            EXPECT_EQ(placed.top, at(bounds.top));
            EXPECT_EQ(placed.right, at(bounds.right));
            EXPECT_EQ(placed.bottom, at(bounds.bottom));
            LOGFONTW asked{};
            ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof asked, &asked), 0);
            EXPECT_EQ(asked.lfHeight, -at(10));
        }
        EXPECT_EQ(SendMessageW(form->ListBox1, LB_GETITEMHEIGHT, 0, 0), at(13));
        // The rows measured again in the new font: the extent grows and shrinks with it.
        const LRESULT extent = SendMessageW(form->ListBox1, LB_GETHORIZONTALEXTENT, 0, 0);
        if (dpi == ScreenDpi())
            EXPECT_EQ(extent, extentBefore);
        else
            EXPECT_GT(extent, extentBefore);
    }
}

// The second row of the list that starts with `start`: eth0's, of the stand-in table's two.
std::string SecondRowStarting(const std::vector<std::string>& rows, const std::string& start)
{
    int found = 0;
    for (const std::string& row : rows)
        if (row.rfind(start, 0) == 0 && ++found == 2)
            return row;
    return "";
}

std::vector<std::string> ControlRows(HWND list)
{
    std::vector<std::string> rows;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring row(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)), L'\0');
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row.data()));
        rows.emplace_back(row.begin(), row.end());   // ASCII rows
    }
    return rows;
}

// Minimised, the window keeps its rows current and has nothing painted, however they change;
// restored, the list is painted once, as its rows are then.
TEST_F(MainWindow, MinimisedPaintsNothingAndTheListOnceWhenRestored)
{
    Seen seen;
    TForm1* form = Open(StandIns(OpenOutcome::Bound, seen));
    ASSERT_NE(form, nullptr);
    ASSERT_FALSE(RunLoop(*form, 300));
    ShowWindow(form->Handle, SW_MINIMIZE);
    ASSERT_NE(IsIconic(form->Handle), FALSE);
    ASSERT_FALSE(RunLoop(*form, 200));
    PaintLog log(form->ListBox1);
    log.Forget();
    // 5 s of cycles, eth0's In line changing in each (1 MiB more).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const int writesBefore = seen.writes;
    while (std::chrono::steady_clock::now() < end) {
        seen.table->rows[1].inOctets += 1024 * 1024;
        ASSERT_FALSE(RunLoop(*form, 100));
    }
    EXPECT_GT(seen.writes - writesBefore, 10);
    EXPECT_EQ(log.paints, 0);
    ASSERT_FALSE(RunLoop(*form, 200));   // the last change taken in
    const std::string shown = SecondRowStarting(ControlRows(form->ListBox1), "In (Byte)");
    EXPECT_EQ(shown, SecondRowStarting(seen.lines, "In (Byte)")) << "the rows stopped following the counters";

    ShowWindow(form->Handle, SW_RESTORE);
    ASSERT_FALSE(RunLoop(*form, 500));   // five cycles, the rows unchanged
    EXPECT_EQ(log.paints, 1);
    EXPECT_EQ(SecondRowStarting(ControlRows(form->ListBox1), "In (Byte)"), shown);
}

TEST_F(MainWindow, NoLibraryStopsRefreshingAndTheWindowStays)
{
    Seen seen;
    TForm1* form = Open(StandIns(OpenOutcome::LibraryMissing, seen));
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(RunLoop(*form, 10000, [&] { return seen.table->opens > 0; }));
    // Five intervals later no cycle has followed the first.
    EXPECT_FALSE(RunLoop(*form, 500));
    EXPECT_EQ(seen.table->opens, 1);
    EXPECT_EQ(seen.writes, 0);
    EXPECT_TRUE(IsWindow(form->Handle));
    EXPECT_EQ(SendMessageW(form->ListBox1, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(MainWindow, NoFunctionClosesTheWindowAndEndsTheLoopWithStatusZero)
{
    Seen seen;
    TForm1* form = Open(StandIns(OpenOutcome::FunctionMissing, seen));
    ASSERT_NE(form, nullptr);
    const auto status = RunLoop(*form, 10000);
    ASSERT_TRUE(status) << "the window did not close";
    EXPECT_EQ(*status, 0u);
    EXPECT_EQ(form->Handle, nullptr) << "the window still exists";
    EXPECT_EQ(seen.table->opens, 1);
}

TEST_F(MainWindow, StatusFileFailureShowsOneBoxAtATimeAndStopsRefreshing)
{
    Seen seen;
    TForm1* form = Open(StandIns(OpenOutcome::Bound, seen, "Cannot write \"Status.lx\": create: Access is denied"));
    ASSERT_NE(form, nullptr);

    // The box is modal: while it is up this thread runs the box's own loop, so another one
    // watches, reads and closes it.
    std::atomic<std::size_t> mostBoxes{0};
    std::atomic<bool> finished{false};
    std::wstring message;
    std::thread watcher([&] {
        const DWORD self = GetCurrentProcessId();
        if (!Eventually([&] { return !VesparoWindows(self, L"#32770").empty(); }, 9000)) {
            finished = true;
            return;
        }
        for (int i = 0; i < 10; ++i) {
            mostBoxes = std::max(mostBoxes.load(), VesparoWindows(self, L"#32770").size());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const auto boxes = VesparoWindows(self, L"#32770");
        if (boxes.empty()) {
            finished = true;
            return;
        }
        for (HWND child : Children(boxes.front()))
            if (WindowText(child).find(L"Status.lx") != std::wstring::npos)
                message = WindowText(child);
        PostMessageW(boxes.front(), WM_COMMAND, IDOK, 0);
        Eventually([&] { return VesparoWindows(self, L"#32770").empty(); }, 5000);
        finished = true;
    });
    EXPECT_FALSE(RunLoop(*form, 10000, [&] { return seen.writes > 0 && finished; }));
    watcher.join();
    EXPECT_EQ(mostBoxes.load(), 1u);
    EXPECT_EQ(message, L"Cannot write \"Status.lx\": create: Access is denied");

    EXPECT_FALSE(RunLoop(*form, 500));
    EXPECT_EQ(seen.writes, 1) << "refreshing went on after the failure";
    EXPECT_TRUE(VesparoWindows(GetCurrentProcessId(), L"#32770").empty());
    EXPECT_TRUE(IsWindow(form->Handle));
}

TEST(WorkArea, TheStoredPositionUnlessTheWindowWouldRunOffTheWorkArea)
{
    // At 144 dots per inch the window is 1.5 times its size at 96, about 506 by 533 pixels.
    const RECT desktop{0, 0, 1024, 728};   // 1024 by 768 less a task bar of 40 at the bottom
    const struct {
        const char* name;
        RECT window;
        RECT workArea;
        RECT placed;
    } cases[] = {
        {"FitsAt96Dpi", {274, 261, 613, 620}, desktop, {274, 261, 613, 620}},
        {"RunsOffTheBottomAt144Dpi", {274, 261, 780, 794}, desktop, {274, 195, 780, 728}},
        {"RunsOffTheRight", {800, 100, 1306, 633}, desktop, {518, 100, 1024, 633}},
        {"TallerThanTheWorkArea", {274, 261, 780, 1061}, desktop, {274, 0, 780, 800}},
        {"AboveAndLeftOfIt", {-50, -20, 456, 513}, desktop, {0, 0, 506, 533}},
        {"TaskBarAtTheTop", {274, 10, 613, 369}, {0, 40, 1024, 768}, {274, 40, 613, 399}},
        {"MonitorLeftOfThePrimary", {-900, 261, -394, 794}, {-1280, 0, 0, 728}, {-900, 195, -394, 728}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RECT placed = FitOnWorkArea(c.window, c.workArea);
        EXPECT_EQ(placed.left, c.placed.left);
        EXPECT_EQ(placed.top, c.placed.top);
        EXPECT_EQ(placed.right, c.placed.right);
        EXPECT_EQ(placed.bottom, c.placed.bottom);
    }
}

TEST_F(MainWindow, OpensAtItsStoredPositionOnTheWorkArea)
{
    Seen seen;
    TForm1* form = Open(StandIns(OpenOutcome::LibraryMissing, seen));
    ASSERT_NE(form, nullptr);
    RECT window{};
    GetWindowRect(form->Handle, &window);
    const RECT workArea = WorkAreaNear(window);
    EXPECT_GE(window.left, workArea.left);
    EXPECT_GE(window.top, workArea.top);
    EXPECT_LE(window.right, workArea.right);
    EXPECT_LE(window.bottom, workArea.bottom);
    // The screens the tests make are large enough for the window where it is stored.
    EXPECT_EQ(window.left, 274);
    EXPECT_EQ(window.top, 261);
}

TEST_F(MainWindow, DrawsSymbolsOnAGroundOfTheirOwn)
{
    // A name holding the characters "^A" and then U+0001, which reads "^A" too.
    Seen seen;
    CycleSources sources = StandIns(OpenOutcome::Bound, seen);
    static_cast<StandInTable&>(*sources.table).rows[1].description = "e^A\x01";
    TForm1* form = Open(std::move(sources));
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(RunLoop(*form, 10000, [&] { return seen.writes >= 2; }));
    std::wstring row(64, L'\0');
    row.resize(static_cast<std::size_t>(SendMessageW(form->ListBox1, LB_GETTEXT, 5, reinterpret_cast<LPARAM>(row.data()))));
    ASSERT_EQ(row, L"Description: e^A^A");
    UpdateWindow(form->ListBox1);

    HDC dc = GetDC(form->ListBox1);
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(form->ListBox1, WM_GETFONT, 0, 0)));
    const auto width = [&](std::size_t characters) {
        SIZE size{};
        GetTextExtentPoint32W(dc, row.c_str(), static_cast<int>(characters), &size);
        return static_cast<int>(size.cx);
    };
    RECT item{};
    SendMessageW(form->ListBox1, LB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&item));
    const int textLeft = item.left + 1;
    const int literal = textLeft + (width(14) + width(16)) / 2;   // amid the name's own "^A"
    const int symbol = textLeft + (width(16) + width(18)) / 2;    // amid the symbol's
    // The row's top line holds no glyph: only the ground shows there.
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(GetPixel(dc, literal, item.top), window) << "the name's own characters are drawn as a symbol";
    EXPECT_NE(GetPixel(dc, symbol, item.top), window) << "the symbol is drawn as the name's own characters";
    EXPECT_EQ(GetPixel(dc, textLeft + width(18) + 4, item.top), window);
    SelectObject(dc, previous);
    ReleaseDC(form->ListBox1, dc);
}
