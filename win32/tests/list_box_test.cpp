// ListBox1's rows on a real LISTBOX control: what each line becomes, and what the user's view
// keeps from one refresh to the next.

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/address_line.h"
#include "win32/list_box.h"
#include "win32/tests/paint_log.h"

using vesparo::ListBox;

namespace {

using vesparo::testing::PaintLog;

// The address line as the list's rows: one a piece, each as any other line's row.
void AppendAddressRows(std::string_view line, std::vector<std::wstring>& rows)
{
    // Splitting comes before conversion: RowText would turn the break itself into the visible text
    // ^J^M, and the pieces would end up in one row.
    for (const std::string_view piece : vesparo::AddressLineRows(line))
        rows.push_back(ListBox::RowText(piece));
}

// `name` becomes the last part of the generated test's name, so it must be unique within its suite
// and made of letters and digits.
struct RowsCase {
    const char* name;
    std::string line;
    std::vector<std::wstring> rows;
};

class AddressRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(AddressRows, SplitAtEachLfCr)
{
    // A row that is there beforehand shows that the address rows are appended and that nothing
    // before them is touched.
    std::vector<std::wstring> rows{L"before"};
    AppendAddressRows(GetParam().line, rows);
    std::vector<std::wstring> expected{L"before"};
    expected.insert(expected.end(), GetParam().rows.begin(), GetParam().rows.end());
    EXPECT_EQ(rows, expected);
}

// The break is LF then CR, in that order. A break at the end closes its row and opens no further
// one, so "Two" gives two rows, not three, while two breaks in a row leave an empty row between
// them. An empty line still takes one row, and so does a lone break. CR LF and a single LF divide
// nothing and turn up as symbols inside the row.
INSTANTIATE_TEST_SUITE_P(
    Lines, AddressRows,
    ::testing::Values(RowsCase{"Two", "IP = \"localhost\", \n\rIP = \"192.0.2.5\", \n\r",
                               {L"IP = \"localhost\", ", L"IP = \"192.0.2.5\", "}},
                      RowsCase{"NoTrailingBreak", "IP = \"a\", \n\rIP = \"b\"", {L"IP = \"a\", ", L"IP = \"b\""}},
                      RowsCase{"Empty", "", {L""}},
                      RowsCase{"OnlyABreak", "\n\r", {L""}},
                      RowsCase{"EmptyPieceInside", "a\n\r\n\rb", {L"a", L"", L"b"}},
                      RowsCase{"CrLfIsNoBreak", "a\r\nb", {L"a^M^Jb"}},
                      RowsCase{"LoneLfIsNoBreak", "a\nb\n\r", {L"a^Jb"}}),
    [](const auto& info) { return std::string(info.param.name); });

// `line` is a std::string because one case holds a NUL in its middle; it is built with an explicit
// length of 4, where a plain literal would end after the "a".
struct TextCase {
    const char* name;
    std::string line;
    std::wstring row;
};

class RowText : public ::testing::TestWithParam<TextCase> {};

TEST_P(RowText, VisibleUtf16)
{
    EXPECT_EQ(ListBox::RowText(GetParam().line), GetParam().row);
}

// A control character is shown as a caret and its code with bit 0x40 flipped: tab 0x09 becomes
// 0x49, "I", and delete 0x7F becomes 0x3F, "?". The others are shown by code point, so the bytes
// C2 85 give <U+0085>. Some literals are cut in two, as in "\x85" "b", because a hex escape takes
// in every hex digit that follows and would swallow the "b".
INSTANTIATE_TEST_SUITE_P(
    Lines, RowText,
    ::testing::Values(TextCase{"Plain", "In (Byte): 1.50 MB", L"In (Byte): 1.50 MB"},
                      TextCase{"Utf8", "Description: caf\xC3\xA9 \xE2\x82\xAC", L"Description: caf\u00E9 \u20AC"},
                      TextCase{"Tab", "a\tb", L"a^Ib"},
                      TextCase{"LineBreaks", "a\n\rb\r\nc", L"a^J^Mb^M^Jc"},
                      TextCase{"NulAndEscape", std::string("a\0b\x1B", 4), L"a^@b^["},
                      TextCase{"Delete", "a\x7F", L"a^?"},
                      TextCase{"NextLine", "a\xC2\x85" "b", L"a<U+0085>b"},
                      TextCase{"LineSeparators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", L"a<U+2028>b<U+2029>"},
                      // Reordering and invisible characters keep their place as symbols.
                      TextCase{"RightToLeftOverride", "a\xE2\x80\xAE" "cba\xE2\x80\xAC" "d", L"a<U+202E>cba<U+202C>d"},
                      TextCase{"Isolates", "\xE2\x81\xA6" "x\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAD",
                               L"<U+2066>x<U+2067><U+2068><U+2069><U+202A><U+202B><U+202D>"},
                      TextCase{"Marks", "l\xE2\x80\x8Er\xE2\x80\x8F\xD8\x9C", L"l<U+200E>r<U+200F><U+061C>"},
                      TextCase{"ZeroWidth", "e\xE2\x80\x8B\xE2\x80\x8D\xE2\x81\xA0\xEF\xBB\xBF" "h", L"e<U+200B><U+200D><U+2060><U+FEFF>h"},
                      TextCase{"TagBeyondTheBmp", "t\xF3\xA0\x81\x81", L"t<U+E0041>"},
                      TextCase{"HebrewAndEmojiAsTheyAre", "\xD7\x90 \xF0\x9F\x98\x80", L"\u05D0 \U0001F600"},
                      TextCase{"NotUtf8", "a\xFF" "b", L"a\uFFFDb"}),
    [](const auto& info) { return std::string(info.param.name); });

// A real LISTBOX in a window of the test's own, filled as the refresh cycle fills it. The window
// is shared: Wine takes about 2 s to take a top-level window off an X screen with no window manager.
class ListBoxControl : public ::testing::Test {
protected:
    // The parent uses the system's STATIC class, so no class has to be registered. It is visible
    // because a list in a hidden parent would get no update region, and the paint checks would
    // have nothing to measure.
    static void SetUpTestSuite()
    {
        window_ = CreateWindowExW(0, L"STATIC", L"list box test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 340, 260,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    static void TearDownTestSuite()
    {
        if (window_ != nullptr)
            DestroyWindow(window_);
        window_ = nullptr;
    }

    // Each test gets a new control, so no rows, selection or scroll position carry over. It is not
    // owner-drawn, unlike the program's own list: the system paints the rows here, and
    // ListBox::DrawItem is not called.
    void SetUp() override
    {
        ASSERT_NE(window_, nullptr);
        control_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                                   WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 7, 37,
                                   306, 195, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(control_, nullptr);
        // With rows of 13 pixels, a control 195 high less two 2-pixel edges has 191 for rows:
        // fourteen whole ones and part of a fifteenth. The row numbers expected by the paint tests
        // rest on this.
        SendMessageW(control_, LB_SETITEMHEIGHT, 0, 13);
        list_ = std::make_unique<ListBox>(control_);
    }

    void TearDown() override
    {
        // The ListBox keeps the control's handle, so it goes before the window does. TearDown also
        // runs after a failed assertion in SetUp, when either may still be null.
        list_.reset();
        if (control_ != nullptr)
            DestroyWindow(control_);
    }

    // One refresh as the cycle makes it: `interfaces` blocks whose In lines carry `tick`, then
    // the address line.
    static std::vector<std::string> Lines(int interfaces, int tick, const std::string& addresses)
    {
        std::vector<std::string> lines;
        // A block is five lines, so interface i starts at row 5 * i and its In line, the one that
        // `tick` changes, is row 5 * i + 2. The address line comes last, even when it is empty, so
        // the result is never empty.
        for (int i = 0; i < interfaces; ++i) {
            lines.push_back("Description: link " + std::to_string(i));
            lines.push_back("MAC-adress: 02-00-00-00-00-0" + std::to_string(i % 10));
            lines.push_back("In (Byte): " + std::to_string(tick) + ",00 B");
            lines.push_back("Out (Byte): 0,00 B");
            lines.push_back(std::string(49, '-'));
        }
        lines.push_back(addresses);
        return lines;
    }

    void Refresh(int interfaces, int tick, const std::string& addresses = "IP = \"localhost\", \n\r")
    {
        // Every line is cleared and added again even when nothing changed. The batch is what lets
        // the list compare the whole new set with the old one, instead of emptying the control in
        // between.
        list_->BeginUpdate();
        list_->Clear();
        for (const std::string& line : Lines(interfaces, tick, addresses))
            list_->Add(line);
        list_->EndUpdate();
    }

    std::vector<std::wstring> Rows() const
    {
        std::vector<std::wstring> rows;
        const LRESULT count = SendMessageW(control_, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // LB_GETTEXT writes a terminating null as well, hence one unit more than the reported
            // length. The resize below then cuts the string to the number of units copied, which
            // leaves that null out.
            std::wstring text(static_cast<std::size_t>(SendMessageW(control_, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
            text.resize(static_cast<std::size_t>(
                SendMessageW(control_, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
            rows.push_back(text);
        }
        return rows;
    }

    LRESULT Top() const { return SendMessageW(control_, LB_GETTOPINDEX, 0, 0); }
    // LB_ERR when no row is selected.
    LRESULT Selected() const { return SendMessageW(control_, LB_GETCURSEL, 0, 0); }

    static inline HWND window_ = nullptr;
    HWND control_ = nullptr;
    std::unique_ptr<ListBox> list_;
};

TEST_F(ListBoxControl, HoldsTheBlocksThenOneRowPerAddress)
{
    Refresh(2, 7, "IP = \"localhost\", \n\rIP = \"192.0.2.5\", \n\r");
    const std::vector<std::wstring> expected{
        L"Description: link 0", L"MAC-adress: 02-00-00-00-00-00", L"In (Byte): 7,00 B", L"Out (Byte): 0,00 B",
        std::wstring(49, L'-'), L"Description: link 1", L"MAC-adress: 02-00-00-00-00-01", L"In (Byte): 7,00 B",
        L"Out (Byte): 0,00 B", std::wstring(49, L'-'), L"IP = \"localhost\", ", L"IP = \"192.0.2.5\", "};
    EXPECT_EQ(Rows(), expected);
    // The split exists in the control alone: it holds 12 rows, but the list still counts 11 lines
    // and gives back the address line whole, breaks included.
    ASSERT_EQ(list_->Count(), 11u);
    EXPECT_EQ(list_->Get(10), "IP = \"localhost\", \n\rIP = \"192.0.2.5\", \n\r");
}

TEST_F(ListBoxControl, OnlyTheAddressLineIsSplit)
{
    // A description that carries the address line's break stays one row, its break visible.
    list_->BeginUpdate();
    // Another line follows this one, so it is not the address line when the batch ends. As the
    // last line it would have been split at the same break.
    list_->Add("Description: eth0 (a\n\rIP = \"6.6.6.6\", )");
    list_->Add("IP = \"192.0.2.5\", \n\r");
    list_->EndUpdate();
    const std::vector<std::wstring> expected{L"Description: eth0 (a^J^MIP = \"6.6.6.6\", )",
                                             L"IP = \"192.0.2.5\", "};
    EXPECT_EQ(Rows(), expected);
}

TEST_F(ListBoxControl, EachRefreshLeavesWhatAFreshListWouldShow)
{
    // Rows kept from the refresh before must never stand where the lines have changed.
    const struct {
        int interfaces;
        int tick;
        std::string addresses;
    } refreshes[] = {
        {2, 1, "IP = \"localhost\", \n\r"},
        {2, 2, "IP = \"localhost\", \n\r"},                        // counters changed
        {2, 2, "IP = \"localhost\", \n\rIP = \"192.0.2.5\", \n\r"},  // an address more
        {3, 2, "IP = \"localhost\", \n\rIP = \"192.0.2.5\", \n\r"},  // an interface more
        {1, 2, "IP = \"localhost\", \n\rIP = \"192.0.2.5\", \n\r"},  // two fewer
        {1, 3, ""},
        {0, 3, "IP = \"localhost\", \n\r"},
        {2, 3, "IP = \"localhost\", \n\r"},
    };
    // Each step starts from the rows that the one before it left, so the order of the table
    // matters. The row counts run 11, 11, 12, 17, 7, 6, 1 and 11, which makes the list grow,
    // shrink and stay level; the 6 includes one empty row for the empty address line.
    for (const auto& r : refreshes) {
        SCOPED_TRACE(std::to_string(r.interfaces) + " interfaces, tick " + std::to_string(r.tick));
        Refresh(r.interfaces, r.tick, r.addresses);
        const std::vector<std::string> lines = Lines(r.interfaces, r.tick, r.addresses);
        std::vector<std::wstring> expected;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            expected.push_back(ListBox::RowText(lines[i]));
        AppendAddressRows(lines.back(), expected);
        EXPECT_EQ(Rows(), expected);
    }
    // And line by line, outside a batch, where each line is the last one for a moment.
    list_->Clear();
    // Each Add is published at once here, so "Description: link 0" is first laid out as the
    // address line and must become an ordinary row again when the next line arrives.
    for (const std::string& line : Lines(1, 4, "IP = \"a\", \n\rIP = \"b\", \n\r"))
        list_->Add(line);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Description: link 0", L"MAC-adress: 02-00-00-00-00-00",
                                                 L"In (Byte): 4,00 B", L"Out (Byte): 0,00 B", std::wstring(49, L'-'),
                                                 L"IP = \"a\", ", L"IP = \"b\", "}));
}

TEST_F(ListBoxControl, ChangesReachTheControlOnlyWhenTheOutermostBatchEnds)
{
    Refresh(1, 1);
    list_->BeginUpdate();
    list_->BeginUpdate();
    list_->Clear();
    list_->Add("one");
    list_->EndUpdate();
    // The inner EndUpdate only lowers the nesting depth, so the control still holds the first
    // refresh: five block rows and one address row.
    EXPECT_EQ(Rows().size(), 6u);
    list_->Add("IP = \"localhost\", \n\r");
    list_->EndUpdate();
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"one", L"IP = \"localhost\", "}));
    // Outside a batch each change shows at once.
    list_->Clear();
    // With no lines there is no address line either, so no row is left, whereas an empty address
    // line would leave one.
    EXPECT_TRUE(Rows().empty());
}

TEST_F(ListBoxControl, KeepsScrollPositionAndSelectionAcrossRefreshes)
{
    Refresh(20, 1);
    // Row 42 is 5 * 8 + 2, the In line of interface 8, whose text changes on every tick. The
    // selection therefore has to outlive the replacement of the very row it is on.
    SendMessageW(control_, LB_SETCURSEL, 42, 0);
    SendMessageW(control_, LB_SETTOPINDEX, 37, 0);
    ASSERT_EQ(Top(), 37);
    for (int tick = 2; tick < 6; ++tick) {
        Refresh(20, tick);
        EXPECT_EQ(Top(), 37) << tick;
        EXPECT_EQ(Selected(), 42) << tick;
    }
    EXPECT_EQ(Rows()[42], L"In (Byte): 5,00 B");

    // Interfaces that come and go at the end leave the rows above them where they are.
    Refresh(30, 6);
    EXPECT_EQ(Top(), 37);
    EXPECT_EQ(Selected(), 42);
    // Eight interfaces make 8 * 5 + 1 = 41 rows, numbered 0 to 40, so row 42 no longer exists and
    // its selection cannot be kept.
    Refresh(8, 7);
    EXPECT_EQ(Selected(), LB_ERR) << "the selected row is gone";
    EXPECT_EQ(Rows().size(), 41u);
}

TEST_F(ListBoxControl, RefreshesThatChangeNothingNeitherEraseNorPaint)
{
    Refresh(3, 1, "IP = \"localhost\", \n\rIP = \"192.0.2.5\", \n\r");
    SendMessageW(control_, LB_SETCURSEL, 7, 0);   // the selected row's highlight must stay painted
    PaintLog log(control_);
    log.Forget();
    // A minute of refreshing at ten a second, every counter standing still.
    for (int cycle = 0; cycle < 600; ++cycle) {
        Refresh(3, 1, "IP = \"localhost\", \n\rIP = \"192.0.2.5\", \n\r");
        // Settled after every refresh, so that an invalidation is painted and counted in its own
        // cycle.
        log.Settle();
    }
    EXPECT_EQ(log.paints, 0);
    EXPECT_EQ(log.erases, 0);
    EXPECT_EQ(Selected(), 7);
}

TEST_F(ListBoxControl, TrafficRepaintsOnlyTheChangedRowsWithoutErasing)
{
    Refresh(20, 1);
    PaintLog log(control_);
    log.Forget();
    RECT client{};
    GetClientRect(control_, &client);
    // The region where the given rows stand at the current scroll position, across the full client
    // width and cut off at the client edge, as an update region is. The caller deletes it.
    const auto rowsOf = [&](std::initializer_list<int> rows) {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        for (const int row : rows) {
            RECT item{};
            SendMessageW(control_, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            HRGN one = CreateRectRgn(client.left, item.top, client.right, item.bottom);
            CombineRgn(region, region, one, RGN_OR);
            DeleteObject(one);
        }
        HRGN inside = CreateRectRgnIndirect(&client);
        CombineRgn(region, region, inside, RGN_AND);
        DeleteObject(inside);
        return region;
    };

    // Every interface's In line changes; only those in sight are repainted, none erased.
    for (int tick = 2; tick < 12; ++tick) {
        SCOPED_TRACE(tick);
        // The In lines of all 20 interfaces change, at rows 2, 7, 12, 17 and so on. Row 12 starts
        // at 12 * 13 = 156, inside the 191 pixels in sight; row 17 would start at 221.
        Refresh(20, tick);
        log.Settle();
        HRGN expected = rowsOf({2, 7, 12});   // row 17 is below the list's bottom edge
        EXPECT_TRUE(log.PaintedExactly(expected));
        DeleteObject(expected);
        EXPECT_EQ(log.erases, 0);
        // The painted region is what is fixed; the number of WM_PAINT messages that it takes is
        // not, so one or more will do.
        EXPECT_GT(log.paints, 0);
        // The same rows change on each tick, so a region left over from the last one would hide a
        // repaint that failed to happen.
        log.Forget();
    }
    EXPECT_EQ(Rows()[7], L"In (Byte): 11,00 B");

    // Scrolled down, the rows in sight are others.
    SendMessageW(control_, LB_SETTOPINDEX, 30, 0);
    // Scrolling repaints by itself, and that must not count towards the refresh that follows.
    log.Forget();
    Refresh(20, 12);
    log.Settle();
    // With row 30 on top, the In lines in sight are again the third, eighth and thirteenth rows
    // from the top.
    HRGN expected = rowsOf({32, 37, 42});
    EXPECT_TRUE(log.PaintedExactly(expected));
    DeleteObject(expected);
    EXPECT_EQ(log.erases, 0);
    EXPECT_EQ(Top(), 30);
}

TEST_F(ListBoxControl, ARefreshLeavesTheChangedListToRepaint)
{
    Refresh(3, 1);
    // Paints the first filling, so that the update region found below can only come from the
    // second refresh.
    UpdateWindow(control_);
    Refresh(3, 2);
    RECT dirty{};
    EXPECT_NE(GetUpdateRect(control_, &dirty, FALSE), FALSE) << "a changed list was not invalidated";
    UpdateWindow(control_);
    // Painting has validated the list, and nothing has marked it for repainting since.
    EXPECT_EQ(GetUpdateRect(control_, &dirty, FALSE), FALSE);
}

TEST_F(ListBoxControl, ALongRowScrollsIntoViewHorizontally)
{
    // The system sets and clears WS_HSCROLL as it shows and hides the bar, so the style is read
    // afresh at each call, although the control was created with it.
    const auto scrollBar = [&] { return (GetWindowLongW(control_, GWL_STYLE) & WS_HSCROLL) != 0; };
    const auto horizontal = [&] {
        SCROLLINFO info{};
        // GetScrollInfo fails unless the size is filled in first.
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        GetScrollInfo(control_, SB_HORZ, &info);
        return info;
    };
    Refresh(2, 1);
    EXPECT_FALSE(scrollBar()) << "rows that fit need no scroll bar";

    // A description of 120 characters, as Windows gives its filter drivers, ending in a mark.
    const std::string description = "Description: " + std::string(116, 'W') + "|END";
    list_->BeginUpdate();
    list_->Clear();
    std::vector<std::string> lines = Lines(2, 1, "IP = \"localhost\", \n\r");
    lines[5] = description;
    for (const std::string& line : lines)
        list_->Add(line);
    list_->EndUpdate();
    RECT client{};
    GetClientRect(control_, &client);
    HDC dc = GetDC(control_);
    // The control was given no font, so WM_GETFONT returns null and the selection changes nothing.
    // The device context keeps its default system font, which is also the one the control draws
    // with.
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control_, WM_GETFONT, 0, 0)));
    SIZE text{};
    const std::wstring row = Rows()[5];
    GetTextExtentPoint32W(dc, row.c_str(), static_cast<int>(row.size()), &text);
    ReleaseDC(control_, dc);
    // If the text fitted, no scroll bar would be due and the checks below would mean nothing.
    ASSERT_GT(text.cx, client.right);
    EXPECT_TRUE(scrollBar());
    // At least the text's width, not exactly it, since the extent includes the row's margins.
    EXPECT_GE(SendMessageW(control_, LB_GETHORIZONTALEXTENT, 0, 0), text.cx);
    EXPECT_EQ(SendMessageW(control_, LB_GETHORIZONTALEXTENT, 0, 0), list_->HorizontalExtent());

    // Scrolled to its right end, the row's last characters are drawn inside the list.
    SendMessageW(control_, WM_HSCROLL, SB_RIGHT, 0);
    // The pixels are read straight from the window below, so the scrolled list has to be painted
    // by now.
    UpdateWindow(control_);
    const SCROLLINFO scrolled = horizontal();
    EXPECT_GT(scrolled.nPos, 0);
    // Position plus page is the right edge of what is in sight, in pixels: a text 1200 wide with a
    // page of 300 needs a position of 900 or more.
    EXPECT_GE(scrolled.nPos + static_cast<int>(scrolled.nPage), text.cx);
    RECT item{};
    SendMessageW(control_, LB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&item));
    HDC screen = GetDC(control_);
    RECT shortRow{};
    SendMessageW(control_, LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&shortRow));
    // Row 4 is the short line of dashes. Scrolled this far, it has nothing left at the right edge,
    // so a pixel there gives the plain background colour.
    const COLORREF background = GetPixel(screen, client.right - 2, shortRow.top);
    int inked = 0;
    // Looks through the last 30 columns over the row's height. A single pixel that differs from
    // the background shows that the row's end was drawn there.
    for (int x = client.right - 30; x < client.right; ++x) {
        for (int y = item.top; y < item.bottom; ++y)
            inked += GetPixel(screen, x, y) != background ? 1 : 0;
    }
    ReleaseDC(control_, screen);
    EXPECT_GT(inked, 0) << "the end of the long row is not in sight";

    // Once the long row is gone, so is the scroll bar.
    Refresh(2, 2);
    // The extent has to shrink as well as grow: a width kept from the removed row would leave the
    // bar in place.
    EXPECT_FALSE(scrollBar());
}

}  // namespace
