// ListBox1's rows on a real LISTBOX control: what each line becomes, and what the user's view
// keeps from one refresh to the next.

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "windows/list_box.h"

using vesparo::ListBox;

namespace {

// `name` becomes the suffix of the test's name through the lambda at the instantiation, so it must
// be unique in its suite and hold no spaces or punctuation.
struct RowsCase {
    const char* name;
    std::string line;
    std::vector<std::wstring> rows;
};

class AddressRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(AddressRows, SplitAtEachLfCr)
{
    // The row already present shows that AppendAddressRows adds to the vector and does not replace
    // its contents.
    std::vector<std::wstring> rows{L"before"};
    ListBox::AppendAddressRows(GetParam().line, rows);
    std::vector<std::wstring> expected{L"before"};
    expected.insert(expected.end(), GetParam().rows.begin(), GetParam().rows.end());
    EXPECT_EQ(rows, expected);
}

// Only LF followed by CR splits. The reverse pair and a lone LF stay inside their row as visible
// symbols, and an empty piece survives in the middle but not at the end, unless it is the only
// one.
INSTANTIATE_TEST_SUITE_P(
    Lines, AddressRows,
    ::testing::Values(RowsCase{"Two", "IP = \"localhost\", \n\rIP = \"192.0.2.5\", \n\r",
                               {L"IP = \"localhost\", ", L"IP = \"192.0.2.5\", "}},
                      RowsCase{"NoTrailingBreak", "IP = \"a\", \n\rIP = \"b\"", {L"IP = \"a\", ", L"IP = \"b\""}},
                      RowsCase{"Empty", "", {L""}},
                      RowsCase{"OnlyABreak", "\n\r", {L""}},
                      RowsCase{"EmptyPieceInside", "a\n\r\n\rb", {L"a", L"", L"b"}},
                      RowsCase{"CrLfIsNoBreak", "a\r\nb", {L"a\u240D\u240Ab"}},
                      RowsCase{"LoneLfIsNoBreak", "a\nb\n\r", {L"a\u240Ab"}}),
    [](const auto& info) { return std::string(info.param.name); });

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

INSTANTIATE_TEST_SUITE_P(
    Lines, RowText,
    ::testing::Values(TextCase{"Plain", "In (Byte): 1.50 MB", L"In (Byte): 1.50 MB"},
                      TextCase{"Utf8", "Description: caf\xC3\xA9 \xE2\x82\xAC", L"Description: caf\u00E9 \u20AC"},
                      TextCase{"Tab", "a\tb", L"a\u2409b"},
                      TextCase{"LineBreaks", "a\n\rb\r\nc", L"a\u240A\u240Db\u240D\u240Ac"},
                      TextCase{"NulAndEscape", std::string("a\0b\x1B", 4), L"a\u2400b\u241B"},
                      TextCase{"Delete", "a\x7F", L"a\u2421"},
                      TextCase{"NextLine", "a\xC2\x85" "b", L"a\u241BEb"},
                      TextCase{"LineSeparators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", L"a\u2424b\u2424"},
                      TextCase{"NotUtf8", "a\xFF" "b", L"a\uFFFDb"}),
    [](const auto& info) { return std::string(info.param.name); });

// A real LISTBOX in a window of the test's own, filled as the refresh cycle fills it. The window
// is shared: Wine takes about 2 s to take a top-level window off an X screen with no window manager.
class ListBoxControl : public ::testing::Test {
protected:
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

    // Each test gets a fresh control, so no rows, selection or scroll position carry over from
    // another test through the shared window.
    void SetUp() override
    {
        ASSERT_NE(window_, nullptr);
        // There is no LBS_SORT, so rows stay in the order they were added. LBS_NOINTEGRALHEIGHT
        // keeps the control from shrinking to a whole number of rows.
        control_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                                   WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 7, 37,
                                   306, 195, window_, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(control_, nullptr);
        // A fixed row height makes the number of visible rows, about 14, independent of the font.
        SendMessageW(control_, LB_SETITEMHEIGHT, 0, 13);
        list_ = std::make_unique<ListBox>(control_);
    }

    // Runs after a failed assertion in SetUp as well, so control_ may still be null here. The
    // ListBox goes first because it holds the control's handle.
    void TearDown() override
    {
        list_.reset();
        if (control_ != nullptr)
            DestroyWindow(control_);
    }

    // One refresh as the cycle makes it: `interfaces` blocks whose In lines carry `tick`, then
    // the address line.
    static std::vector<std::string> Lines(int interfaces, int tick, const std::string& addresses)
    {
        // Each interface takes five lines, so the In line of interface i has index 5 * i + 2 and
        // the whole list has 5 * interfaces + 1 lines. The tests below count on this layout.
        std::vector<std::string> lines;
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
        // Clear comes inside the batch, so the control still holds the old rows when EndUpdate
        // compares them with the new lines. Outside a batch, Clear would empty the control and
        // lose its selection and scroll position.
        list_->BeginUpdate();
        list_->Clear();
        for (const std::string& line : Lines(interfaces, tick, addresses))
            list_->Add(line);
        list_->EndUpdate();
    }

    // Reads the rows back from the control itself, not from the ListBox's own record of them, so a
    // difference between the two shows up.
    std::vector<std::wstring> Rows() const
    {
        std::vector<std::wstring> rows;
        const LRESULT count = SendMessageW(control_, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // LB_GETTEXT also writes a terminating null, which LB_GETTEXTLEN does not count.
            std::wstring text(static_cast<std::size_t>(SendMessageW(control_, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
            text.resize(static_cast<std::size_t>(
                SendMessageW(control_, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
            rows.push_back(text);
        }
        return rows;
    }

    LRESULT Top() const { return SendMessageW(control_, LB_GETTOPINDEX, 0, 0); }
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
    // The control has 12 rows, but the list still counts 11 lines and returns the address line
    // whole, with its breaks.
    ASSERT_EQ(list_->Count(), 11u);
    EXPECT_EQ(list_->Get(10), "IP = \"localhost\", \n\rIP = \"192.0.2.5\", \n\r");
}

TEST_F(ListBoxControl, OnlyTheAddressLineIsSplit)
{
    // A description that carries the address line's break stays one row, its break visible.
    list_->BeginUpdate();
    list_->Add("Description: eth0 (a\n\rIP = \"6.6.6.6\", )");
    list_->Add("IP = \"192.0.2.5\", \n\r");
    list_->EndUpdate();
    const std::vector<std::wstring> expected{L"Description: eth0 (a\u240A\u240DIP = \"6.6.6.6\", )",
                                             L"IP = \"192.0.2.5\", "};
    EXPECT_EQ(Rows(), expected);
}

TEST_F(ListBoxControl, EachRefreshLeavesWhatAFreshListWouldShow)
{
    // Rows kept from the refresh before must never stand where the lines have changed.
    const struct {
        int interfaces;
        int tick;
        // The order of the entries matters, since each one is published over the rows of the one
        // before. Going from two interfaces to three, for example, puts block lines at rows 10 and
        // 11, where the two addresses stood, and moves the addresses to 15 and 16.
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
    for (const auto& r : refreshes) {
        SCOPED_TRACE(std::to_string(r.interfaces) + " interfaces, tick " + std::to_string(r.tick));
        Refresh(r.interfaces, r.tick, r.addresses);
        const std::vector<std::string> lines = Lines(r.interfaces, r.tick, r.addresses);
        std::vector<std::wstring> expected;
        // Stops before the last line, which is the address line and is converted by
        // AppendAddressRows instead.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            expected.push_back(ListBox::RowText(lines[i]));
        ListBox::AppendAddressRows(lines.back(), expected);
        EXPECT_EQ(Rows(), expected);
    }
    // And line by line, outside a batch, where each line is the last one for a moment.
    list_->Clear();
    // Every Add publishes here, so each line is first placed as the address line and then, with
    // the next Add, as a block line.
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
    // Only the inner batch has ended, so the control still shows the five block rows and one
    // address row of the first refresh.
    EXPECT_EQ(Rows().size(), 6u);
    list_->Add("IP = \"localhost\", \n\r");
    list_->EndUpdate();
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"one", L"IP = \"localhost\", "}));
    // Outside a batch each change shows at once.
    list_->Clear();
    EXPECT_TRUE(Rows().empty());
}

TEST_F(ListBoxControl, KeepsScrollPositionAndSelectionAcrossRefreshes)
{
    Refresh(20, 1);
    // Row 42 is the In line of interface 8 (5 * 8 + 2), whose text changes with every tick. Its
    // row is deleted and inserted again each time, which drops the selection, so the test fails
    // unless Publish restores it. The top row, 37, is the In line of interface 7 and is replaced
    // in the same way.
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
    // Eight interfaces leave 8 * 5 + 1 = 41 rows, the last at index 40, so there is no row 42 to
    // select again. The top row is not compared, because so short a list cannot scroll down to 37.
    Refresh(8, 7);
    EXPECT_EQ(Selected(), LB_ERR) << "the selected row is gone";
    EXPECT_EQ(Rows().size(), 41u);
}

TEST_F(ListBoxControl, ARefreshLeavesTheChangedListToRepaint)
{
    Refresh(3, 1);
    // Paints what the first refresh left pending, so that an update region found below can only
    // come from the second one.
    UpdateWindow(control_);
    Refresh(3, 2);
    RECT dirty{};
    EXPECT_NE(GetUpdateRect(control_, &dirty, FALSE), FALSE) << "a changed list was not invalidated";
    // Painting must clear the region again; if it did not, the check above would prove nothing
    // about the refresh.
    UpdateWindow(control_);
    EXPECT_EQ(GetUpdateRect(control_, &dirty, FALSE), FALSE);
}

}  // namespace
