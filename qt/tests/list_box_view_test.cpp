// ListBox1's drawing and repainting on Qt's offscreen platform: the row delegate draws from
// its laid-out texts exactly what a plain drawText draws, and the view repaints only changed
// rows while showing, pixel for pixel, what a plain QListView shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <string>

#include "qt/list_box_delegate.h"
#include "qt/list_box_model.h"
#include "qt/list_box_view.h"

namespace {

QFont WindowFont(int points = 8)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(points);
    return font;
}

const QStringList kTexts = {
    QStringLiteral("Description: perf0"),
    QStringLiteral("MAC-adress: 02-00-00-00-00-01"),
    QStringLiteral("In (Byte): 1.234.567,89 KB"),
    QStringLiteral("-------------------------------------------------"),
    QStringLiteral("IP = 192.0.2.5, "),
    QStringLiteral("<b>not bold</b> &amp; <br> no markup"),
    QString::fromUtf8("\u00DCn\u00EFc\u00F8d\u00E9 \u2013 \u65E5\u672C\u8A9E \u2409 \u2421 \u241BE"),
    QString(300, QLatin1Char('W')),   // wider than the list: clipped at its edge
    QString(),
};

// One row drawn into an image, the way the view draws it.
QImage Draw(const std::function<void(QPainter&, const QStyleOptionViewItem&)>& paint, const QFont& font,
            bool selected)
{
    QImage image(306, 13, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 306, 13);
    option.font = font;
    option.fontMetrics = QFontMetrics(font);
    option.palette = QApplication::palette();
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    paint(painter, option);
    return image;
}

// Whether one font draws all of the text: where the font set has no glyph for some of it, a
// fallback font draws those, and a line taller than the row is then placed from metrics of several
// fonts, which drawText and a laid-out text each combine their own way.
bool DrawnInOneFont(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return std::all_of(runs.begin(), runs.end(), [&](const QGlyphRun& run) { return run.rawFont() == runs.front().rawFont(); });
}

// Compares two drawings; when they differ, both are saved as PNG files beside the test's
// program (in failed-drawings/), whose names the failure gives.
void ExpectSameDrawing(const QImage& drawn, const QImage& expected, const QString& name)
{
    if (drawn == expected)
        return;
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/failed-drawings/");
    QDir().mkpath(folder);
    const QString drawnFile = folder + name + QStringLiteral("-drawn.png");
    const QString expectedFile = folder + name + QStringLiteral("-expected.png");
    const bool saved = drawn.save(drawnFile) && expected.save(expectedFile);
    ADD_FAILURE() << name.toStdString() << ": the drawings differ; "
                  << (saved ? "saved as " + drawnFile.toStdString() + " and " + expectedFile.toStdString()
                            : std::string("could not save them in ") + folder.toStdString());
}

bool WaitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct PaintRegions : QObject {
    QRegion painted;
    int paints = 0;
    void Forget()
    {
        painted = QRegion();
        paints = 0;
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

}  // namespace

TEST(ListBoxDelegate, DrawsFromItsLayoutsWhatPlainTextDrawingDraws)
{
    // A font larger than the row is clipped top and bottom, as drawText clips it: compared for
    // texts one font draws, as where fallback fonts draw part of a line the two place it each from
    // their own combination of the fonts' metrics (with the Noto fonts installed, a mixed-script
    // line at 20 pt sits 1 px apart). The window's own size is compared whatever the fonts.
    int row = 0;
    for (const QFont& font : {WindowFont(), WindowFont(20)}) {
        for (const QString& text : kTexts) {
            ++row;
            if (font.pointSize() != WindowFont().pointSize() && !DrawnInOneFont(text, font))
                continue;
            for (const bool selected : {false, true}) {
                QStringListModel model({text});
                const QModelIndex index = model.index(0);
                const QImage plain = Draw(
                    [&](QPainter& painter, const QStyleOptionViewItem& option) {
                        if (selected)
                            painter.fillRect(option.rect, option.palette.brush(QPalette::Highlight));
                        painter.setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
                        painter.drawText(option.rect.adjusted(ListBoxDelegate::kTextMargin, 0, 0, 0),
                                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
                    },
                    font, selected);
                ListBoxDelegate delegate;
                const auto cached = [&](QPainter& painter, const QStyleOptionViewItem& option) {
                    delegate.paint(&painter, option, index);
                };
                SCOPED_TRACE(text.toStdString() + " at " + std::to_string(font.pointSize()) + " pt" +
                             (selected ? ", selected" : ""));
                const QString name = QStringLiteral("delegate-%1%2").arg(row).arg(selected ? "-selected" : "");
                ExpectSameDrawing(Draw(cached, font, selected), plain, name);
                ExpectSameDrawing(Draw(cached, font, selected), plain, name + QStringLiteral("-from-the-layout"));
            }
        }
    }
}

TEST(ListBoxDelegate, SizeHintIsTheTextWidthOnRowsOfOneHeight)
{
    ListBoxDelegate delegate;
    for (const QFont& font : {WindowFont(), WindowFont(20)}) {
        QStyleOptionViewItem option;
        option.font = font;
        option.fontMetrics = QFontMetrics(font);
        for (const QString& text : kTexts) {
            QStringListModel model({text});
            const QSize expected(option.fontMetrics.horizontalAdvance(text) + 2 * ListBoxDelegate::kTextMargin,
                                 ListBoxDelegate::kItemHeight);
            EXPECT_EQ(delegate.sizeHint(option, model.index(0)), expected) << text.toStdString();
            EXPECT_EQ(delegate.sizeHint(option, model.index(0)), expected) << "again: " << text.toStdString();
        }
    }
}

TEST(ListBoxDelegate, DrawsSymbolsOnAShadedGroundAndTheTextAroundThemAsItIs)
{
    // "^A" standing for U+0001 is drawn unlike the same two characters in a name.
    const QString text = QStringLiteral("x^Ay");
    for (const bool selected : {false, true}) {
        QStandardItemModel symbols(1, 1);
        symbols.setData(symbols.index(0, 0), text);
        symbols.setData(symbols.index(0, 0), QVariant::fromValue(QList<int>{1, 2}), kSymbolRunsRole);
        QStringListModel plain({text});
        ListBoxDelegate delegate;
        const auto with = [&](const QModelIndex& index) {
            return [&, index](QPainter& painter, const QStyleOptionViewItem& option) {
                delegate.paint(&painter, option, index);
            };
        };
        const QImage shaded = Draw(with(symbols.index(0, 0)), WindowFont(), selected);
        const QImage asText = Draw(with(plain.index(0)), WindowFont(), selected);
        const QFontMetrics metrics(WindowFont());
        const int symbolLeft = ListBoxDelegate::kTextMargin + metrics.horizontalAdvance(QStringLiteral("x"));
        const int symbolRight = ListBoxDelegate::kTextMargin + metrics.horizontalAdvance(QStringLiteral("x^A"));
        // The ground is under the symbol (its top line holds no glyph); the text before it is
        // drawn as it would be without it, and the text after it follows.
        const QRgb groundColour = shaded.pixel((symbolLeft + symbolRight) / 2, 1);
        EXPECT_NE(groundColour, asText.pixel((symbolLeft + symbolRight) / 2, 1)) << selected;
        EXPECT_EQ(shaded.copy(0, 0, symbolLeft - 1, shaded.height()), asText.copy(0, 0, symbolLeft - 1, asText.height()));
        const QRgb background = shaded.pixel(shaded.width() - 1, 0);
        int inkAfter = 0;
        for (int x = symbolRight + 1; x < symbolRight + 12; ++x) {
            for (int y = 0; y < shaded.height(); ++y)
                inkAfter += shaded.pixel(x, y) != background ? 1 : 0;
        }
        EXPECT_GT(inkAfter, 0) << "the text after the symbol is missing";
        EXPECT_EQ(shaded.pixel(symbolRight + 20, 1), background) << "ground beyond the symbol";
    }
}

TEST(ListBoxModelRows, SaysWhereTheSymbolsAre)
{
    ListBoxModel model(nullptr, "UTF-8");
    model.BeginUpdate();
    model.Add("a\x01" "b\xE2\x80\xAE" "c^Ad\x1E");
    model.Add("plain");
    model.Add("");
    model.EndUpdate();
    EXPECT_EQ(model.index(0).data().toString(), QStringLiteral("a^Ab<U+202E>c^Ad^^"));
    EXPECT_EQ(model.index(0).data(kSymbolRunsRole).value<QList<int>>(), (QList<int>{1, 2, 4, 8, 16, 2}));
    EXPECT_TRUE(model.index(1).data(kSymbolRunsRole).value<QList<int>>().isEmpty());
}

// The same rows in a ListBoxView and in a plain QListView, changed alike step by step.
class ListBoxViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QStringList rows;
        for (int i = 0; i < 40; ++i)
            rows << QStringLiteral("row %1").arg(i);
        model.setStringList(rows);
        // One window for both, so that both draw as the same active (or inactive) window.
        window.resize(640, 200);
        ours.setParent(&window);
        plain.setParent(&window);
        for (QListView* view : {static_cast<QListView*>(&ours), &plain}) {
            view->setFocusPolicy(Qt::NoFocus);
            view->setFont(WindowFont());
            view->setModel(&model);
            view->setItemDelegate(new ListBoxDelegate(view));
            view->setUniformItemSizes(true);
            view->setGeometry(view == &ours ? 0 : 320, 0, 306, 195);
        }
        window.show();
        ours.viewport()->installEventFilter(&regions);
        ASSERT_TRUE(WaitUntil([&] { return regions.paints > 0; }));
        Settle();
    }

    // Lets every queued layout and paint happen, then forgets what was painted.
    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        regions.Forget();
    }

    // After a change: what was repainted, once the views have shown it alike.
    QRegion Repainted()
    {
        EXPECT_TRUE(WaitUntil([&] { return regions.paints > 0; }));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QRegion painted = regions.painted;   // before grabbing, which paints everything
        EXPECT_EQ(ours.horizontalScrollBar()->maximum(), plain.horizontalScrollBar()->maximum());
        EXPECT_EQ(ours.verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());
        EXPECT_EQ(ours.viewport()->grab().toImage(), plain.viewport()->grab().toImage());
        Settle();
        return painted;
    }

    QRect RowRect(int row) { return ours.visualRect(model.index(row)) & ours.viewport()->rect(); }

    QStringListModel model;
    QWidget window;
    ListBoxView ours;
    QListView plain;
    PaintRegions regions;
};

TEST_F(ListBoxViewTest, RepaintsOnlyTheChangedRowsItShows)
{
    model.setData(model.index(3), QStringLiteral("In (Byte): 1,00 KB"));
    EXPECT_EQ(Repainted(), QRegion(RowRect(3)));

    // One change of several rows at once, as the list's model reports a refresh.
    emit model.dataChanged(model.index(2), model.index(6), {Qt::DisplayRole});
    EXPECT_EQ(Repainted(), QRegion(RowRect(2).united(RowRect(6))));

    // Rows out of sight are not repainted at all, and a range partly in sight only where it shows.
    model.setData(model.index(30), QStringLiteral("far below"));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(regions.painted.isEmpty());
    emit model.dataChanged(model.index(10), model.index(30), {Qt::DisplayRole});
    EXPECT_EQ(Repainted(), QRegion(QRect(RowRect(10).topLeft(), ours.viewport()->rect().bottomRight())));
}

TEST_F(ListBoxViewTest, ALastRowOfNewWidthLaysTheListOutAgain)
{
    // Every row takes the last row's size: a wider last row widens the list as in a plain view.
    const int last = model.rowCount() - 1;
    model.setData(model.index(last), QString(120, QLatin1Char('W')));
    Repainted();
    EXPECT_GT(ours.horizontalScrollBar()->maximum(), 0);
    model.setData(model.index(last), QStringLiteral("short"));
    Repainted();
    EXPECT_EQ(ours.horizontalScrollBar()->maximum(), 0);
    // And rows added or removed at the end, as the list's model does.
    model.insertRows(model.rowCount(), 3);
    Repainted();
    model.removeRows(0, 10);
    Repainted();
}

TEST_F(ListBoxViewTest, ARowWiderThanTheListScrollsIntoViewWhereverItIs)
{
    // A plain view sizes every row as its last; this one as its widest, so that a long row in
    // the middle can be scrolled to its end.
    const QString wide = QString(116, QLatin1Char('W')) + QStringLiteral("|END");
    model.setData(model.index(5), wide);
    ASSERT_TRUE(WaitUntil([&] { return ours.horizontalScrollBar()->maximum() > 0; }));
    const int widest = ours.fontMetrics().horizontalAdvance(wide) + 2 * ListBoxDelegate::kTextMargin;
    EXPECT_EQ(ours.WidestRow(), widest);
    EXPECT_EQ(ours.horizontalScrollBar()->maximum(), widest - ours.viewport()->width());
    EXPECT_EQ(plain.horizontalScrollBar()->maximum(), 0);

    // Scrolled to the end, the row's last characters are drawn inside the list.
    ours.horizontalScrollBar()->setValue(ours.horizontalScrollBar()->maximum());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QImage shown = ours.viewport()->grab().toImage();
    const QRect row = RowRect(5);
    const QRgb background = shown.pixel(shown.width() - 1, RowRect(4).center().y());
    int inked = 0;
    for (int x = row.right() - 30; x <= row.right(); ++x) {
        for (int y = row.top(); y <= row.bottom(); ++y)
            inked += shown.pixel(x, y) != background ? 1 : 0;
    }
    EXPECT_GT(inked, 0) << "the end of the wide row is not in sight";
    ours.horizontalScrollBar()->setValue(0);
    Settle();

    // Rows that change beside it, narrower than the list, still repaint only themselves.
    model.setData(model.index(3), QStringLiteral("In (Byte): 2,00 KB"));
    EXPECT_TRUE(WaitUntil([&] { return regions.paints > 0; }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(regions.painted, QRegion(RowRect(3)));
    Settle();

    // Once it is narrow again, so is the list, and the scroll bar goes.
    model.setData(model.index(5), QStringLiteral("short"));
    EXPECT_TRUE(WaitUntil([&] { return ours.horizontalScrollBar()->maximum() == 0; }));
    EXPECT_EQ(ours.horizontalScrollBar()->maximum(), 0);
    // Rows removed and added keep the widest right.
    model.insertRows(10, 1);
    model.setData(model.index(10), wide);
    EXPECT_TRUE(WaitUntil([&] { return ours.horizontalScrollBar()->maximum() > 0; }));
    model.removeRows(9, 2);
    EXPECT_TRUE(WaitUntil([&] { return ours.horizontalScrollBar()->maximum() == 0; }));
    EXPECT_EQ(ours.WidestRow(), [&] {
        int widestLeft = 0;
        for (int r = 0; r < model.rowCount(); ++r)
            widestLeft = std::max(widestLeft, ours.fontMetrics().horizontalAdvance(model.index(r).data().toString()) +
                                                  2 * ListBoxDelegate::kTextMargin);
        return widestLeft;
    }());
}
