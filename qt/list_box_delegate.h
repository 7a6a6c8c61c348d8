#pragma once
// How ListBox1 draws a row: as a plain list box draws it, one line of text, highlighted when
// selected. Rows are of one height, so the view never lays out rows it does not show.
//
// Laying text out (shaping it into glyphs) is most of what a repaint costs, and nearly every
// row shows the same text from one refresh to the next: each distinct text is laid out once
// and drawn from its layout afterwards, and the width the size hint asks for is kept for the
// last text measured. In a ListBoxView the size hint is at least as wide as the view's widest
// row, since the view gives every row the size of its last.

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>
#include <QStyledItemDelegate>

class ListBoxDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kItemHeight = 13;
    static constexpr int kTextMargin = 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The width of `text` in `font` from the layout it is drawn from, laid out now if it is not
    // yet: for a row about to be drawn, which then costs one layout instead of a measurement and
    // a layout. Rows that are not drawn are better measured by QFontMetrics, which keeps nothing.
    int LaidOutWidth(const QString& text, const QFont& font) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const QStaticText& LaidOut(const QString& text, const QFont& font) const;
    void PaintText(QPainter* painter, const QRectF& textRect, const QString& text) const;
    // A row whose text holds symbols (kSymbolRunsRole): each drawn on a shaded ground.
    void PaintWithSymbols(QPainter* painter, const QRectF& textRect, const QString& text,
                          const QList<int>& symbolRuns) const;

    // Laid-out texts; forgotten all at once when there are more than the list could show many
    // times over, so that counters which change every refresh cannot make it grow for ever.
    static constexpr int kMostLayouts = 512;
    mutable QHash<QString, QStaticText> layouts_;
    mutable QFont layoutFont_;
    mutable QString measured_;
    mutable QFont measuredFont_;
    mutable int measuredWidth_ = 0;
};
