#pragma once
// ListBox1's view: a QListView that repaints only what changed when rows change in place, and
// scrolls horizontally to the end of its widest row.
//
// QListView lays every row out again and repaints its whole viewport whenever any row's data
// changes, although with rows of one height nothing moves unless the row whose size all rows
// take (the last) changes. This view keeps that full layout for changes that reach the last
// row or change the widest row's width, and otherwise only repaints the changed rows it shows.
//
// Every row takes the size the delegate gives the last row; a ListBoxDelegate makes that as
// wide as the widest row (WidestRow), so that a row wider than the list can be scrolled into
// view, and the list has a horizontal scroll bar only while one is.

#include <QListView>
#include <span>
#include <vector>

// The role under which a model may give, for a row, where its text holds symbols that stand for
// characters from the system (see AppendRowText): a QList<int> of start and length pairs, in
// UTF-16 units of the row's text. The delegate draws those on a shaded ground, so that a symbol
// cannot be taken for the same characters in the text itself.
constexpr int kSymbolRunsRole = Qt::UserRole + 1;

// A model that can tell, after it reported a range of rows changed, which rows of the range
// did change: only those are measured again.
class ChangedRowsSource {
public:
    virtual std::span<const int> ChangedRows() const = 0;

protected:
    ~ChangedRowsSource() = default;
};

class ListBoxView final : public QListView {
    Q_OBJECT

public:
    using QListView::QListView;

    // The width of the widest row's text with the delegate's margins, in the view's font.
    int WidestRow() const;

    void reset() override;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void changeEvent(QEvent* event) override;

private:
    // `shown`: the row is in view, and is about to be drawn.
    int Measure(int row, bool shown = false) const;
    // Measures `rows` again; true when the widest row's width changed with them where the
    // list's scrolling shows it.
    template <typename Rows>
    bool Remeasure(const Rows& rows);
    bool Measured() const;

    mutable std::vector<int> widths_;   // each row's, while as many as the model's rows
    mutable int widest_ = 0;
    mutable bool measured_ = false;
};
