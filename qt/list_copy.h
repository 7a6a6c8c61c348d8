#pragma once
// Copying from ListBox1: Ctrl+C copies the current row's text, and the list's context menu offers
// "Copy" (the row) and, on an interface's rows, "Copy hardware address" (its address alone).

class QListView;
class QMenu;
class QModelIndex;

namespace vesparo {
class DisplayList;
}

// Adds both to `list`, whose rows are `lines` with the address line split into one row per
// address (see ListBoxModel). The rows are copied as the list shows them, symbols included.
void AddCopyCommands(QListView& list, const vesparo::DisplayList& lines);

// The context menu for the row `row`, not yet shown; the caller owns it.
QMenu* CopyMenu(QListView& list, const vesparo::DisplayList& lines, const QModelIndex& row);
