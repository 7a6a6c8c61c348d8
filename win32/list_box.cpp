#include "win32/list_box.h"

#include <algorithm>
#include <span>

#include "text/address_line.h"
#include "text/control_characters.h"
#include "text/windows/utf16.h"

namespace vesparo {

std::wstring ListBox::RowText(std::string_view line)
{
    SymbolRuns runs;
    return RowText(line, runs);
}

std::wstring ListBox::RowText(std::string_view line, SymbolRuns& runs)
{
    runs.clear();
    std::wstring text = Utf16FromUtf8(line);
    const std::wstring_view decoded(text);
    if (!MayNeedSymbols(decoded))
        return text;
    std::wstring shown;
    shown.reserve(decoded.size() + 8);
    AppendRowText(decoded, [&](char16_t u, RowUnit kind) {
        if (kind == RowUnit::SymbolStart)
            runs.emplace_back(shown.size(), 0);
        if (kind != RowUnit::Text)
            ++runs.back().second;
        shown.push_back(static_cast<wchar_t>(u));
    });
    return shown;
}

void ListBox::DrawItem(const DRAWITEMSTRUCT& item) const
{
    HDC dc = item.hDC;
    RECT row = item.rcItem;
    if (item.itemID != static_cast<UINT>(-1) && (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0) {
        const bool selected = (item.itemState & ODS_SELECTED) != 0;
        const COLORREF text = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        // A quarter of the way from the ground to the text.
        const auto mix = [&](int shift) {
            const int from = (back >> shift) & 0xFF;
            const int to = (text >> shift) & 0xFF;
            return static_cast<COLORREF>(from + (to - from) / 4) << shift;
        };
        const COLORREF ground = mix(0) | mix(8) | mix(16);
        // To the list's right edge: rows are repainted without the ground erased first.
        RECT client{};
        GetClientRect(item.hwndItem, &client);
        RECT fill = row;
        fill.right = std::max(row.right, client.right);
        const int oldMode = SetBkMode(dc, OPAQUE);
        const COLORREF oldText = SetTextColor(dc, text);
        const COLORREF oldBack = SetBkColor(dc, back);
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &fill, nullptr, 0, nullptr);

        const std::size_t index = item.itemID;
        std::wstring fetched;
        const std::wstring* shown = index < rows_.size() ? &rows_[index] : nullptr;
        if (shown == nullptr) {   // a row the control holds but this list does not know
            const LRESULT length = SendMessageW(item.hwndItem, LB_GETTEXTLEN, index, 0);
            if (length != LB_ERR) {
                fetched.resize(static_cast<std::size_t>(length) + 1);
                fetched.resize(static_cast<std::size_t>(
                    SendMessageW(item.hwndItem, LB_GETTEXT, index, reinterpret_cast<LPARAM>(fetched.data()))));
            }
            shown = &fetched;
        }
        static const SymbolRuns kNone;
        const SymbolRuns& runs = index < symbols_.size() && shown != &fetched ? symbols_[index] : kNone;
        // As a plain list box places its text: a pixel in from the row's left edge, at its top.
        int x = row.left + 1;
        const auto draw = [&](std::size_t from, std::size_t to, bool symbol) {
            if (to <= from)
                return;
            const int length = static_cast<int>(to - from);
            SIZE size{};
            GetTextExtentPoint32W(dc, shown->c_str() + from, length, &size);
            SetBkColor(dc, symbol ? ground : back);
            RECT piece{x, row.top, std::min<LONG>(x + size.cx, row.right), row.bottom};
            ExtTextOutW(dc, x, row.top, ETO_OPAQUE | ETO_CLIPPED, &piece, shown->c_str() + from,
                        static_cast<UINT>(length), nullptr);
            x += size.cx;
        };
        std::size_t at = 0;
        for (const auto& [start, length] : runs) {
            const std::size_t begin = std::min(std::max(start, at), shown->size());
            const std::size_t end = std::min(begin + length, shown->size());
            draw(at, begin, false);
            draw(begin, end, true);
            at = end;
        }
        draw(at, shown->size(), false);
        SetBkColor(dc, oldBack);
        SetTextColor(dc, oldText);
        SetBkMode(dc, oldMode);
    }
    // The focus rectangle is drawn by inverting, so drawing it again takes it away.
    if ((item.itemAction & ODA_FOCUS) != 0 ||
        ((item.itemAction & ODA_DRAWENTIRE) != 0 && (item.itemState & ODS_FOCUS) != 0))
        DrawFocusRect(dc, &row);
}

void ListBox::Publish(std::span<const std::string> lines)
{
    const std::size_t oldCount = rows_.size();
    UpdateRows(lines);
    shown_.Clear();
    for (const std::string& line : lines)
        shown_.Add(line);
    Show(oldCount);
}

void ListBox::UpdateRows(std::span<const std::string> lines)
{
    // A refresh changes a few counters: a line the control already shows as it is now keeps its
    // row, and only the others are converted again and compared with the row they replace.
    replaced_.clear();
    const std::span<const std::string> shown = shown_.Lines();
    const std::size_t blockLines = lines.empty() ? 0 : lines.size() - 1;
    const std::size_t shownBlockLines = shown.empty() ? 0 : shown.size() - 1;
    // Each block line is the row of its own number.
    for (std::size_t i = 0; i < blockLines; ++i) {
        const bool asShown = i < shownBlockLines && lines[i] == shown[i] && i < rows_.size();
        if (!asShown)
            PlaceRow(i, lines[i]);
    }
    std::size_t count = blockLines;   // rows placed so far
    if (lines.empty()) {
        addressRows_ = 0;
    } else if (!shown.empty() && blockLines == shownBlockLines && lines.back() == shown.back()) {
        count += addressRows_;
    } else {
        const std::vector<std::string_view> pieces = AddressLineRows(lines.back());
        for (const std::string_view piece : pieces)
            PlaceRow(count++, piece);
        addressRows_ = pieces.size();
    }
    rows_.resize(count);
    symbols_.resize(count);
}

void ListBox::PlaceRow(std::size_t at, std::string_view line)
{
    std::wstring row = RowText(line, runs_);
    if (at >= rows_.size()) {
        rows_.push_back(std::move(row));
        symbols_.push_back(runs_);
    } else if (row != rows_[at]) {
        rows_[at] = std::move(row);
        symbols_[at] = runs_;
        replaced_.push_back(at);
    }
}

void ListBox::Show(std::size_t oldCount)
{
    if (replaced_.empty() && rows_.size() == oldCount)
        return;

    // What the control was to repaint already (uncovered, say) is repainted as it would have been.
    HRGN pending = CreateRectRgn(0, 0, 0, 0);
    const int pendingKind = pending != nullptr ? GetUpdateRgn(control_, pending, FALSE) : ERROR;

    // Rows are replaced where they changed and come and go only at the end, so the control keeps
    // its scroll position; its selection and caret go with a replaced row, so they are put back.
    // Redrawing is off meanwhile: a row deleted and inserted again must not scroll the rest.
    const LRESULT top = SendMessageW(control_, LB_GETTOPINDEX, 0, 0);
    const LRESULT selected = SendMessageW(control_, LB_GETCURSEL, 0, 0);
    const LRESULT caret = SendMessageW(control_, LB_GETCARETINDEX, 0, 0);
    SendMessageW(control_, WM_SETREDRAW, FALSE, 0);
    for (const std::size_t i : replaced_) {
        SendMessageW(control_, LB_DELETESTRING, i, 0);
        SendMessageW(control_, LB_INSERTSTRING, i, reinterpret_cast<LPARAM>(rows_[i].c_str()));
    }
    for (std::size_t i = oldCount; i < rows_.size(); ++i)
        SendMessageW(control_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(rows_[i].c_str()));
    for (std::size_t i = oldCount; i > rows_.size(); --i)
        SendMessageW(control_, LB_DELETESTRING, i - 1, 0);
    if (selected != LB_ERR && static_cast<std::size_t>(selected) < rows_.size())
        SendMessageW(control_, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    else if (caret != LB_ERR && static_cast<std::size_t>(caret) < rows_.size())
        SendMessageW(control_, LB_SETCARETINDEX, static_cast<WPARAM>(caret), FALSE);
    if (top != LB_ERR)
        SendMessageW(control_, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
    const bool scrollingChanged = UpdateExtent(oldCount);
    SendMessageW(control_, WM_SETREDRAW, TRUE, 0);

    if (IsIconic(GetAncestor(control_, GA_ROOT)) != FALSE) {
        // Minimised, the window shows nothing, and restoring it repaints the whole of it: the
        // control's own request to repaint, and any other, is dropped meanwhile.
        RedrawWindow(control_, nullptr, nullptr, RDW_VALIDATE | RDW_NOERASE);
    } else if (rows_.size() == oldCount && !scrollingChanged) {
        // Every row but the replaced ones shows what it showed, where it showed it: the control's
        // own request to repaint (and erase) all of it, once redrawing is back on, is dropped.
        RedrawWindow(control_, nullptr, nullptr, RDW_VALIDATE | RDW_NOERASE);
        if (pendingKind != NULLREGION && pendingKind != ERROR)
            InvalidateRgn(control_, pending, TRUE);
        InvalidateReplacedRows();
    } else {
        // Rows came or went, or the horizontal scrolling changed, which may move every row:
        // the whole list is repainted, as rarely as interfaces and addresses come and go.
        InvalidateRect(control_, nullptr, TRUE);
    }
    if (pending != nullptr)
        DeleteObject(pending);
}

bool ListBox::UpdateExtent(std::size_t oldCount)
{
    widths_.resize(rows_.size());
    if (!replaced_.empty() || rows_.size() > oldCount) {
        HDC dc = GetDC(control_);
        if (dc == nullptr)
            return true;
        const auto font = reinterpret_cast<HFONT>(SendMessageW(control_, WM_GETFONT, 0, 0));
        const HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
        const auto measure = [&](std::size_t i) {
            SIZE size{};
            widths_[i] = GetTextExtentPoint32W(dc, rows_[i].c_str(), static_cast<int>(rows_[i].size()), &size) != FALSE
                             ? static_cast<int>(size.cx)
                             : 0;
        };
        for (const std::size_t i : replaced_)
            measure(i);
        for (std::size_t i = oldCount; i < rows_.size(); ++i)
            measure(i);
        if (previous != nullptr)
            SelectObject(dc, previous);
        ReleaseDC(control_, dc);
    }
    // The control draws a row's text a pixel or two in from the row's edge; the extent leaves
    // as much again after it.
    constexpr int kTextMargins = 4;
    const int widest = widths_.empty() ? 0 : *std::max_element(widths_.begin(), widths_.end());
    const int extent = widths_.empty() ? 0 : widest + kTextMargins;
    if (extent == extent_)
        return false;
    RECT client{};
    GetClientRect(control_, &client);
    // The control scrolls only what does not fit: an extent within the list changes nothing seen.
    const bool scrolls = extent > client.right || extent_ > client.right;
    extent_ = extent;
    SendMessageW(control_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent), 0);
    return scrolls;
}

void ListBox::FontChanged()
{
    // With no width kept, every row counts as new to UpdateExtent.
    widths_.clear();
    UpdateExtent(0);
}

void ListBox::InvalidateReplacedRows() const
{
    // Only the rows in sight, a run of neighbours as one rectangle, each the list's full width.
    RECT client{};
    GetClientRect(control_, &client);
    const LRESULT top = SendMessageW(control_, LB_GETTOPINDEX, 0, 0);
    const LRESULT height = SendMessageW(control_, LB_GETITEMHEIGHT, 0, 0);
    if (top == LB_ERR || height == LB_ERR || height <= 0)
        return;
    const auto first = static_cast<std::size_t>(top);
    const std::size_t last = first + static_cast<std::size_t>(client.bottom / height);   // the last in sight, if any
    const auto invalidate = [&](std::size_t from, std::size_t to) {
        RECT rows{};
        if (SendMessageW(control_, LB_GETITEMRECT, from, reinterpret_cast<LPARAM>(&rows)) == LB_ERR)
            return;
        rows.left = client.left;
        rows.right = client.right;
        rows.bottom = rows.top + static_cast<LONG>((to - from + 1) * static_cast<std::size_t>(height));
        InvalidateRect(control_, &rows, FALSE);
    };
    std::size_t runStart = 0;
    std::size_t runEnd = 0;
    bool inRun = false;
    for (const std::size_t i : replaced_) {
        if (i < first || i > last)
            continue;
        if (inRun && i == runEnd + 1) {
            runEnd = i;
            continue;
        }
        if (inRun)
            invalidate(runStart, runEnd);
        runStart = runEnd = i;
        inRun = true;
    }
    if (inRun)
        invalidate(runStart, runEnd);
}

}  // namespace vesparo
