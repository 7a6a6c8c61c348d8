/*
 * Draws list rows from cached text layouts and reports their size. Painting enters through paint,
 * which fills the selection, sets the pen and then picks one of two routes: plain rows are drawn
 * from a layout kept per text, rows with symbol runs are drawn piece by piece without that cache.
 * The caches are mutable members filled from const methods, and the layouts hold for one font at a
 * time.
 */
#include "qt/list_box_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "qt/list_box_view.h"

QSize ListBoxDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view asks for its last row's size each time it lays the list out: measured again only
    // when that text (or the font) is not the one measured last.
    const QString text = index.data().toString();
    if (text != measured_ || option.font != measuredFont_) {
        measuredWidth_ = option.fontMetrics.horizontalAdvance(text);
        measured_ = text;
        measuredFont_ = option.font;
    }
    // The view takes the last row's size for every row: in a ListBoxView, that of the widest.
    int width = measuredWidth_ + 2 * kTextMargin;
    if (const auto* view = qobject_cast<const ListBoxView*>(option.widget))
        width = std::max(width, view->WidestRow());
    return {width, kItemHeight};
}

const QStaticText& ListBoxDelegate::LaidOut(const QString& text, const QFont& font) const
{
    // At 512 layouts the next call empties the cache even if its text is in it. A new font empties
    // it too, since the key is the text alone and could not tell two fonts apart.
    if (font != layoutFont_ || layouts_.size() >= kMostLayouts) {
        layouts_.clear();
        layoutFont_ = font;
    }
    auto found = layouts_.find(text);
    if (found == layouts_.end()) {
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);   // text from the system is never markup
        laidOut.prepare(QTransform(), font);
        found = layouts_.insert(text, laidOut);
    }
    // The reference points into the hash, so it is valid only until the next call, which may clear
    // or insert.
    return *found;
}

int ListBoxDelegate::LaidOutWidth(const QString& text, const QFont& font) const
{
    return qRound(LaidOut(text, font).size().width());
}

void ListBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
    // Set before either route: PaintWithSymbols takes its ground colour from this pen.
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));

    // Placed and clipped as QPainter::drawText places and clips one line centred in the rectangle.
    const QRectF textRect = QRectF(option.rect).adjusted(kTextMargin, 0, 0, 0);
    const QList<int> symbolRuns = index.data(kSymbolRunsRole).value<QList<int>>();
    if (!symbolRuns.isEmpty()) {
        PaintWithSymbols(painter, textRect, index.data().toString(), symbolRuns);
    } else {
        PaintText(painter, textRect, index.data().toString());
    }

    if ((option.state & QStyle::State_HasFocus) != 0) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.backgroundColor = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
        const QWidget* widget = option.widget;
        (widget != nullptr ? widget->style() : QApplication::style())
            ->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}

void ListBoxDelegate::PaintText(QPainter* painter, const QRectF& textRect, const QString& shown) const
{
    const QStaticText& text = LaidOut(shown, painter->font());
    const QSizeF size = text.size();
    const QPointF origin(textRect.x(), textRect.y() + (textRect.height() - size.height()) / 2);
    // A text that fits skips the save, clip and restore. A layout 15 high in a row 13 high starts
    // 1 above it and is clipped at both edges.
    const bool clip = !textRect.contains(QRectF(origin, size));
    if (clip) {
        painter->save();
        painter->setClipRect(textRect, Qt::IntersectClip);
    }
    painter->drawStaticText(origin, text);
    if (clip)
        painter->restore();
}

void ListBoxDelegate::PaintWithSymbols(QPainter* painter, const QRectF& textRect, const QString& text,
                                       const QList<int>& symbolRuns) const
{
    // Rare rows: drawn piece by piece, each symbol on a ground of the text's colour, faint.
    painter->save();
    painter->setClipRect(textRect, Qt::IntersectClip);
    const QFontMetricsF metrics(painter->font());
    const qreal baseline = textRect.y() + (textRect.height() - metrics.height()) / 2 + metrics.ascent();
    QColor ground = painter->pen().color();
    ground.setAlphaF(0.2F);
    qreal x = textRect.x();
    const auto draw = [&](qsizetype from, qsizetype to, bool symbol) {
        // Empty pieces, as when a symbol starts the row or two symbols adjoin, draw nothing and
        // leave x where it is.
        if (to <= from)
            return;
        const QString piece = text.mid(from, to - from);
        const qreal width = metrics.horizontalAdvance(piece);
        if (symbol)
            painter->fillRect(QRectF(x, textRect.y() + 1, width, textRect.height() - 2), ground);
        painter->drawText(QPointF(x, baseline), piece);
        x += width;
    };
    qsizetype at = 0;
    // The list holds pairs of start and length. With 10 characters and runs 2, 1, 5, 2 it draws 0
    // to 2 plain, 2 to 3 as symbol, 3 to 5 plain, 5 to 7 as symbol, and the rest after the loop.
    // Clamping keeps each piece within the text and after the one before.
    for (qsizetype i = 0; i + 1 < symbolRuns.size(); i += 2) {
        const qsizetype start = std::clamp<qsizetype>(symbolRuns[i], at, text.size());
        const qsizetype end = std::clamp<qsizetype>(start + symbolRuns[i + 1], start, text.size());
        draw(at, start, false);
        draw(start, end, true);
        at = end;
    }
    draw(at, text.size(), false);
    painter->restore();
}
