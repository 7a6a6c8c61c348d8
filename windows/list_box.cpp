#include "windows/list_box.h"

#include <algorithm>

#include "text/address_line.h"
#include "text/control_characters.h"
#include "text/windows/utf16.h"

namespace vesparo {

void ListBox::Clear()
{
    lines_.Clear();
    if (openBatches_ == 0)
        Publish();
}

void ListBox::Add(std::string_view line)
{
    lines_.Add(line);
    if (openBatches_ == 0)
        Publish();
}

const std::string& ListBox::Get(std::size_t index) const { return lines_.Get(index); }

std::size_t ListBox::Count() const { return lines_.Count(); }

void ListBox::BeginUpdate()
{
    if (openBatches_++ == 0)
        SendMessageW(control_, WM_SETREDRAW, FALSE, 0);
}

void ListBox::EndUpdate()
{
    if (openBatches_ > 0 && --openBatches_ == 0) {
        Publish();
        SendMessageW(control_, WM_SETREDRAW, TRUE, 0);
        // The control repaints nothing of its own accord once redrawing is back on.
        InvalidateRect(control_, nullptr, TRUE);
    }
}

void ListBox::AppendAddressRows(std::string_view line, std::vector<std::wstring>& rows)
{
    for (const std::string_view piece : AddressLineRows(line))
        rows.push_back(RowText(piece));
}

std::wstring ListBox::RowText(std::string_view line)
{
    const std::wstring decoded = Utf16FromUtf8(line);
    std::wstring text;
    text.reserve(decoded.size());
    for (const wchar_t c : decoded)
        AppendRowSymbol(static_cast<char16_t>(c), [&](char16_t u) { text.push_back(static_cast<wchar_t>(u)); });
    return text;
}

void ListBox::Publish()
{
    // Rows are replaced where they changed and come and go only at the end, so the control keeps
    // its scroll position; its selection goes with a replaced row, so it is put back.
    const LRESULT top = SendMessageW(control_, LB_GETTOPINDEX, 0, 0);
    const LRESULT selected = SendMessageW(control_, LB_GETCURSEL, 0, 0);
    std::size_t count = 0;   // rows placed so far
    const auto place = [&](std::wstring row) {
        if (count < rows_.size()) {
            if (row != rows_[count]) {
                SendMessageW(control_, LB_DELETESTRING, count, 0);
                SendMessageW(control_, LB_INSERTSTRING, count, reinterpret_cast<LPARAM>(row.c_str()));
                rows_[count] = std::move(row);
            }
        } else {
            SendMessageW(control_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
            rows_.push_back(std::move(row));
        }
        ++count;
    };

    // A refresh changes a few counters: a line the control already shows as it is now keeps its
    // row, and only the others are converted again.
    const std::span<const std::string> lines = lines_.Lines();
    const std::span<const std::string> shown = shown_.Lines();
    const std::size_t blockLines = lines.empty() ? 0 : lines.size() - 1;
    const std::size_t shownBlockLines = shown.empty() ? 0 : shown.size() - 1;
    for (std::size_t i = 0; i < blockLines; ++i) {
        if (i < shownBlockLines && lines[i] == shown[i] && i < rows_.size())
            ++count;
        else
            place(RowText(lines[i]));
    }
    if (lines.empty()) {
        addressRows_ = 0;
    } else if (!shown.empty() && blockLines == shownBlockLines && lines.back() == shown.back()) {
        count += addressRows_;
    } else {
        std::vector<std::wstring> addressRows;
        AppendAddressRows(lines.back(), addressRows);
        for (std::wstring& row : addressRows)
            place(std::move(row));
        addressRows_ = addressRows.size();
    }
    for (std::size_t i = rows_.size(); i > count; --i)
        SendMessageW(control_, LB_DELETESTRING, i - 1, 0);
    rows_.resize(count);
    shown_.Clear();
    for (const std::string& line : lines)
        shown_.Add(line);

    if (selected != LB_ERR && static_cast<std::size_t>(selected) < rows_.size())
        SendMessageW(control_, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    if (top != LB_ERR)
        SendMessageW(control_, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
}

}  // namespace vesparo
