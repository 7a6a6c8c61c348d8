#pragma once
// ListBox1: the display list on a Win32 LISTBOX. The refresh cycle sees whole lines in UTF-8;
// the control holds rows in UTF-16, the address line split into one row per address so that
// every address can be read.

#include <windows.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "monitor/batched_display_list.h"
#include "monitor/line_store.h"

namespace vesparo {

// From the first BeginUpdate to the last EndUpdate the control is left alone; the last one hands
// it what changed and has only the changed rows repainted, none of them erased first. A refresh
// that changed nothing sends the control no change and so no paint at all.
class ListBox final : public BatchedDisplayList {
public:
    explicit ListBox(HWND control) : control_(control) {}

    // A line as one row (the address line is split into pieces first, see AddressLineRows):
    // UTF-8 to UTF-16, every control character, line or paragraph separator and invisible format
    // character as a visible symbol (see AppendRowText), so that text from the system can
    // neither hide, break nor reorder a row.
    static std::wstring RowText(std::string_view line);
    // Where the row text of `line` holds symbols: a start and a length, in UTF-16 units, each.
    using SymbolRuns = std::vector<std::pair<std::size_t, std::size_t>>;
    static std::wstring RowText(std::string_view line, SymbolRuns& runs);

    // For a control made LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, whose owner hands on WM_DRAWITEM:
    // draws a row as a plain list box would, and its symbols on a faint ground of the text's
    // colour, so that they cannot be taken for the same characters in a name.
    void DrawItem(const DRAWITEMSTRUCT& item) const;

    // The horizontal extent last handed to the control: the widest row's text and its margins.
    int HorizontalExtent() const { return extent_; }

    // The control's font changed (the window moved to a screen of other dots per inch): every
    // row is measured again for the horizontal extent.
    void FontChanged();

private:
    void Publish(std::span<const std::string> lines) override;
    // Brings rows_ and symbols_ to `lines`, noting in replaced_ the rows whose text changed; a
    // line as the control already shows it keeps its row unconverted.
    void UpdateRows(std::span<const std::string> lines);
    // Puts the row text of `line` at row `at`, or after the last row when there is none there.
    void PlaceRow(std::size_t at, std::string_view line);
    // Hands the control the rows from `replaced_` and those past `oldCount` (or their removal)
    // and has what changed repainted.
    void Show(std::size_t oldCount);
    // Measures the rows that changed; true when the list's horizontal scrolling changes with them.
    bool UpdateExtent(std::size_t oldCount);
    void InvalidateReplacedRows() const;

    HWND control_;
    LineStore shown_;                  // the lines as last handed to the control
    std::vector<std::wstring> rows_;   // what the control holds
    std::vector<SymbolRuns> symbols_;  // where each row's symbols are
    std::size_t addressRows_ = 0;      // the last rows_, the address line's
    std::vector<std::size_t> replaced_;  // rows whose text the last Publish changed, ascending
    std::vector<int> widths_;          // each row's text width in pixels
    int extent_ = 0;
    SymbolRuns runs_;                  // PlaceRow's, kept for their storage
};

}  // namespace vesparo
