#pragma once
// ListBox1's view: a QListView that repaints only what changed when rows change in place.
//
// QListView lays every row out again and repaints its whole viewport whenever any row's data
// changes, although with rows of one height nothing moves unless the row whose size all rows
// take (the last) changes. This view keeps that full layout for changes that reach the last
// row and otherwise only repaints the changed rows it shows.

#include <QListView>

class ListBoxView final : public QListView {
    Q_OBJECT

public:
    using QListView::QListView;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};
