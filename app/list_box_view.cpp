#include "app/list_box_view.h"

#include <QAccessible>

void ListBoxView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    const QAbstractItemModel* rows = model();
    const bool reachesSample = rows == nullptr || !topLeft.isValid() || !bottomRight.isValid() ||
                               bottomRight.row() >= rows->rowCount(rootIndex()) - 1;
    if (!uniformItemSizes() || reachesSample || viewMode() != ListMode || isWrapping()) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (topLeft == bottomRight) {
        // The item view's own handling of one row: its editor, its repaint, accessibility.
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // The item view would repaint the whole viewport for a range: only the part of it that
    // shows is repainted. The list's rows are never edited, so there is no editor to update.
    const QRect changed = visualRect(topLeft).united(visualRect(bottomRight)) & viewport()->rect();
    if (!changed.isEmpty())
        viewport()->update(changed);
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(topLeft.row());
        event.setFirstColumn(topLeft.column());
        event.setLastRow(bottomRight.row());
        event.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&event);
    }
#endif
}
