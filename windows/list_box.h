#pragma once
// ListBox1: the display list on a Win32 LISTBOX. The refresh cycle sees whole lines in UTF-8;
// the control holds rows in UTF-16, the address line split into one row per address so that
// every address can be read.

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/display_list.h"
#include "monitor/line_store.h"

namespace vesparo {

class ListBox final : public DisplayList {
public:
    explicit ListBox(HWND control) : control_(control) {}

    void Clear() override;
    void Add(std::string_view line) override;
    const std::string& Get(std::size_t index) const override;
    std::size_t Count() const override;
    // Redrawing stays off from the first BeginUpdate to the last EndUpdate, which hands the
    // control what changed and repaints it once.
    void BeginUpdate() override;
    void EndUpdate() override;

    // The address line, the last line of a finished list, as rows: split at each LF CR pair; a
    // trailing empty piece is dropped unless it is the only one.
    static void AppendAddressRows(std::string_view line, std::vector<std::wstring>& rows);
    // Any other line as one row: UTF-8 to UTF-16, control characters and line or paragraph
    // separators as visible symbols (U+2400 onwards), so that text from the system can neither
    // hide nor break a row.
    static std::wstring RowText(std::string_view line);

private:
    void Publish();

    HWND control_;
    LineStore lines_;
    LineStore shown_;                  // the lines as last handed to the control
    std::vector<std::wstring> rows_;   // what the control holds
    std::size_t addressRows_ = 0;      // the last rows_, the address line's
    int openBatches_ = 0;
};

}  // namespace vesparo
