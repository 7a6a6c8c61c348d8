#include "qt/list_box_view.h"

#include <QAccessible>
#include <QEvent>
#include <algorithm>

#include "qt/list_box_delegate.h"

int ListBoxView::Measure(int row, bool shown) const
{
    const QString text = model()->index(row, modelColumn(), rootIndex()).data().toString();
    const auto* delegate = shown ? dynamic_cast<const ListBoxDelegate*>(itemDelegate()) : nullptr;
    const int width = delegate != nullptr ? delegate->LaidOutWidth(text, viewport()->font())
                                          : fontMetrics().horizontalAdvance(text);
    return width + 2 * ListBoxDelegate::kTextMargin;
}

bool ListBoxView::Measured() const
{
    return measured_ && model() != nullptr &&
           widths_.size() == static_cast<std::size_t>(model()->rowCount(rootIndex()));
}

int ListBoxView::WidestRow() const
{
    if (!Measured()) {
        // After a reset, a new model or font: every row measured once.
        widths_.clear();
        const int rows = model() != nullptr ? model()->rowCount(rootIndex()) : 0;
        for (int row = 0; row < rows; ++row)
            widths_.push_back(Measure(row));
        widest_ = widths_.empty() ? 0 : *std::max_element(widths_.begin(), widths_.end());
        measured_ = model() != nullptr;
    }
    return widest_;
}

template <typename Rows>
bool ListBoxView::Remeasure(const Rows& rows)
{
    if (!Measured())
        return true;   // measured in full at the next layout
    bool widestShrank = false;
    int widest = widest_;
    // The rows in view are drawn next: measured from the layout they are drawn from.
    const int firstShown = indexAt(QPoint(0, 0)).row();
    const QModelIndex lastIndex = indexAt(QPoint(0, viewport()->height() - 1));
    const int lastShown = lastIndex.isValid() ? lastIndex.row() : static_cast<int>(widths_.size()) - 1;
    for (const int row : rows) {
        if (row < 0 || static_cast<std::size_t>(row) >= widths_.size())
            continue;
        const int width = Measure(row, firstShown >= 0 && row >= firstShown && row <= lastShown);
        widestShrank = widestShrank || (widths_[row] == widest_ && width < widest_);
        widths_[row] = width;
        widest = std::max(widest, width);
    }
    if (widestShrank)
        widest = *std::max_element(widths_.begin(), widths_.end());
    // Within the list's width every row is drawn as wide as the list: only a change beyond it
    // moves anything.
    const int fits = viewport()->width();
    const bool changed = widest != widest_ && (widest > fits || widest_ > fits);
    widest_ = widest;
    return changed;
}

void ListBoxView::reset()
{
    measured_ = false;
    QListView::reset();
}

void ListBoxView::rowsInserted(const QModelIndex& parent, int start, int end)
{
    if (!parent.isValid() && measured_ && start >= 0 && static_cast<std::size_t>(start) <= widths_.size() &&
        widths_.size() + static_cast<std::size_t>(end - start + 1) ==
            static_cast<std::size_t>(model()->rowCount(rootIndex()))) {
        widths_.insert(widths_.begin() + start, static_cast<std::size_t>(end - start + 1), 0);
        for (int row = start; row <= end; ++row) {
            widths_[static_cast<std::size_t>(row)] = Measure(row);
            widest_ = std::max(widest_, widths_[static_cast<std::size_t>(row)]);
        }
    } else {
        measured_ = false;
    }
    QListView::rowsInserted(parent, start, end);
}

void ListBoxView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    if (!parent.isValid() && Measured() && start >= 0 && static_cast<std::size_t>(end) < widths_.size()) {
        widths_.erase(widths_.begin() + start, widths_.begin() + end + 1);
        widest_ = widths_.empty() ? 0 : *std::max_element(widths_.begin(), widths_.end());
        // Measured again (counted against the model's rows) once the rows are gone.
    } else {
        measured_ = false;
    }
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void ListBoxView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        measured_ = false;
    QListView::changeEvent(event);
}

void ListBoxView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    const QAbstractItemModel* rows = model();
    bool widestChanged = true;
    if (rows != nullptr && topLeft.isValid() && bottomRight.isValid()) {
        const auto* changes = dynamic_cast<const ChangedRowsSource*>(rows);
        if (changes != nullptr) {
            widestChanged = Remeasure(changes->ChangedRows());
        } else {
            std::vector<int> range;
            for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                range.push_back(row);
            widestChanged = Remeasure(range);
        }
    }
    const bool reachesSample = rows == nullptr || !topLeft.isValid() || !bottomRight.isValid() ||
                               bottomRight.row() >= rows->rowCount(rootIndex()) - 1;
    if (!uniformItemSizes() || reachesSample || widestChanged || viewMode() != ListMode || isWrapping()) {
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
