#pragma once
// Copying from ListBox1: Ctrl+C copies the selected row's text, and the list's context menu offers
// "Copy" (the row) and, on an interface's rows, "Copy hardware address" (its address alone).

#include <windows.h>

#include <string>

#include "monitor/display_list.h"

namespace vesparo {

// The row's text as `control` shows it, symbols included; empty when there is no such row.
std::wstring ListRowText(HWND control, int row);

// Puts `text` on the clipboard as Unicode text, `owner` its owner; false when the clipboard
// cannot be had (another program holding it for longer than a moment, say).
bool CopyToClipboard(HWND owner, const std::wstring& text);

// Ctrl+C on `control`: its selected row, or the row with the focus mark when none is selected.
void CopySelectedRow(HWND owner, HWND control);

// WM_CONTEXTMENU from `control`, whose rows are `lines` with the address line split into one row
// per address: the menu at the row under the pointer (`where`, in screen coordinates), or at the
// selected row for the menu key (`where` -1, -1); copies what is chosen. The texts are taken when
// the menu opens, as the list showed them then.
void ShowCopyMenu(HWND owner, HWND control, const DisplayList& lines, LPARAM where);

}  // namespace vesparo
