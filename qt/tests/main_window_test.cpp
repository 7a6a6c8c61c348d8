// The real window on Qt's offscreen platform.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <sstream>
#include <utility>

#include "qt/locale_text.h"
#include "qt/main_window.h"
#include "qt/termination_signals.h"
#include "qt/vesparo_application.h"
#include "monitor/status_file.h"
#include "netquery/linux/interface_table.h"
#include "tests/support/fake_table.h"

using namespace vesparo;
using vesparo::testing::FakeTable;
using vesparo::testing::MakeRow;

namespace {

// Runs the event loop on the test's own thread until the condition holds, so timers, paints and
// cycles happen inside this call. The condition is tested before the first round: if it already
// holds, no event is processed. Returns false once the time is up.
bool WaitUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        // Returns as soon as nothing is pending, so the loop polls rather than sleeps. A handler
        // that runs an event loop of its own, as a modal box does, can hold this call beyond the
        // time limit.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Hands every event `watched` gets to `seen` first, for as long as it lives.
class EventWatch : public QObject {
public:
    EventWatch(QObject* watched, std::function<void(QEvent*)> seen) : watched_(watched), seen_(std::move(seen))
    {
        watched_->installEventFilter(this);
    }
    ~EventWatch() override { watched_->removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        seen_(event);
        return false;
    }

private:
    QObject* watched_;
    std::function<void(QEvent*)> seen_;
};

// Runs the event loop for a while.
void Pump(int milliseconds)
{
    // The condition never holds, so the wait always lasts its full time and its false result means
    // nothing.
    WaitUntil([] { return false; }, milliseconds);
}

// Interface i is named "if" plus i and has received i times the given count, while each has sent
// 1024 bytes. With the default, if1 shows 1.50 KB and if2 3072 bytes, 3.00 KB; distinct values
// reveal a row filled from the wrong interface.
std::vector<InterfaceRow> Rows(int n, std::uint64_t received = 1536)
{
    std::vector<InterfaceRow> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back(MakeRow(static_cast<std::uint32_t>(i), "if" + std::to_string(i), {0, 1, 2, 3, 4, 5},
                               received * static_cast<std::uint64_t>(i), 1024));
    return rows;
}

// Counts the paints of the widget it filters the events of.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class WindowTest : public ::testing::Test {
protected:
    // Builds what a form needs for its cycles: a table read through the fake library, two fixed
    // addresses and a status writer that keeps the content in memory. The writer holds a pointer
    // to the fixture, so a form must not outlive it; the forms here are locals of the test bodies.
    CycleSources Sources()
    {
        CycleSources sources;
        sources.table = LibraryInterfaceTable(FakeTable::Instance().path());
        sources.queryAddresses = [] { return std::vector<std::string>{"192.0.2.5", "127.0.0.1"}; };
        sources.writeStatus = [this](const DisplayList& list, std::size_t interfaces) -> std::optional<std::string> {
            // Counted before anything can fail, so a cycle whose write reports an error counts
            // too.
            ++cycles;
            statusContent = StatusFileContent(list, interfaces);
            // The hook runs after the content is stored and before the result is returned, that
            // is, in the middle of a cycle.
            if (duringWrite)
                duringWrite();
            if (!statusError.empty())
                return statusError;
            return std::nullopt;
        };
        // Fixed separators keep the expected figures independent of the locale the tests run in.
        sources.separators = {".", ","};
        return sources;
    }

    QString Row(TForm1& form, int row) { return form.ListBox1->model()->index(row, 0).data().toString(); }

    // Waits for a cycle that starts after the call, not one already counted. The counter rises in
    // the middle of a cycle, but WaitUntil looks at it only between rounds of event processing,
    // when the timer's handler has returned and the list is complete. On a timeout the result is
    // false and seen still receives the current count.
    bool NextCycle(int& seen)
    {
        const int before = cycles;
        const bool ran = WaitUntil([&] { return cycles > before; });
        seen = cycles;
        return ran;
    }

    int cycles = 0;
    std::string statusError;
    std::string statusContent;           // what the last cycle's status file holds
    std::function<void()> duringWrite;   // runs while the status file is being written
};

}  // namespace

TEST_F(WindowTest, LayoutCaptionsFlagsAndIcon)
{
    // No interfaces are needed here: nothing below depends on a cycle having run.
    FakeTable::Instance().Set({});
    TForm1 form(Sources());
    form.show();
    EXPECT_EQ(form.windowTitle(), "Vesparo");
    EXPECT_EQ(form.pos(), QPoint(274, 261));
    EXPECT_EQ(form.size(), QSize(333, 334));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    // The icon a user sees: an icon made from a file that is not there is not null either.
    EXPECT_FALSE(form.windowIcon().availableSizes().isEmpty());
    // Converted to a format with an alpha channel, so that the loop below can tell drawn pixels
    // from transparent ones.
    const QImage icon = form.windowIcon().pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(icon.isNull());
    int drawn = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            drawn += qAlpha(icon.pixel(x, y)) != 0 ? 1 : 0;
    // At least a quarter must be drawn: of a full 48 by 48 image, more than 576 of 2304 pixels. An
    // empty or nearly empty picture fails.
    EXPECT_GT(drawn, icon.width() * icon.height() / 4);
    EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    EXPECT_EQ(form.font().pointSize(), 8);   // "MS Sans Serif", or the sans-serif font standing in

    EXPECT_EQ(form.Button6->text(), "Reset");
    EXPECT_EQ(form.Button6->geometry(), QRect(7, 11, 306, 20));
    EXPECT_EQ(form.ListBox1->geometry(), QRect(7, 37, 306, 195));
    EXPECT_EQ(form.ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
    // The labels must be large enough for their text in whichever font was found, or it would be
    // cut off.
    for (QLabel* label : {form.Label1, form.Label2}) {
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        EXPECT_GE(label->height(), label->fontMetrics().height());
    }
    EXPECT_EQ(form.Label1->text(), "Label1");
    EXPECT_EQ(form.Label1->pos(), QPoint(8, 240));
    EXPECT_EQ(form.Label2->text(), "Label2");
    EXPECT_EQ(form.Label2->pos(), QPoint(8, 256));

    EXPECT_EQ(form.Timer1->interval(), 100);
    EXPECT_TRUE(form.Timer1->isActive());
}

TEST_F(WindowTest, KeyboardStartsOnTheListAndEveryClickKeyClicksReset)
{
    FakeTable::Instance().Set(Rows(1));
    TForm1 form(Sources());
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Keys go where a user's go: to the window, which hands them to its focused control.
    QWindow* window = form.windowHandle();
    EXPECT_EQ(QApplication::focusWidget(), form.ListBox1);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_FALSE(form.baseline().ResetMode) << "a first key must not reach Reset";

    QTest::keyClick(window, Qt::Key_Tab);
    // An assertion that ends the test, since every key below would otherwise go to the wrong
    // control.
    ASSERT_EQ(QApplication::focusWidget(), form.Button6);
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
        {"Space", Qt::Key_Space, Qt::NoModifier},
    };
    // Tracks the mode the form should be in. Each key in the table toggles it once, so after three
    // keys it is true, and the checks for keys that must do nothing compare against true.
    bool on = false;
    for (const auto& k : keys) {
        QTest::keyClick(window, k.key, k.modifiers);
        on = !on;
        EXPECT_EQ(form.baseline().ResetMode, on) << k.name << " on the focused button";
    }
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(form.baseline().ResetMode, on) << "Ctrl+Return is no click";

    // The list and the button are the only stops of the Tab key, so a second Tab from the list's
    // neighbour returns to the list.
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.ListBox1);   // and round again: nothing else takes it
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(form.baseline().ResetMode, on) << "Return on the list";
    QTest::keyClick(window, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), form.Button6);

    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form.isVisible()) << "Ctrl+Q, the desktop's key to quit, left the window open";
}

TEST_F(WindowTest, FirstTickFillsTheListOneRowPerAddress)
{
    FakeTable::Instance().Set(Rows(2));
    TForm1 form(Sources());
    form.show();
    // Showing the form runs no cycle: the timer can fire only once the event loop runs, which is
    // in NextCycle.
    EXPECT_EQ(form.ListBox1->model()->rowCount(), 0);   // nothing before the first interval
    int seen = 0;
    ASSERT_TRUE(NextCycle(seen));
    // Two blocks of five lines (description, MAC, In, Out, separator) and one line for all
    // addresses make 11. In the list box that last line is split into one row per address, which
    // gives 12.
    EXPECT_EQ(form.displayList().Count(), 11u);
    ASSERT_EQ(form.ListBox1->model()->rowCount(), 12);
    // Block k, counted from 0, begins at row 5 * k. Its In line is at 5 * k + 2 and its Out line
    // at 5 * k + 3, so row 8 is the Out line of if2.
    EXPECT_EQ(Row(form, 0), "Description: if1");
    EXPECT_EQ(Row(form, 2), "In (Byte): 1.50 KB");
    EXPECT_EQ(Row(form, 8), "Out (Byte): 1.00 KB");
    EXPECT_EQ(Row(form, 10), "IP = 192.0.2.5, ");
    EXPECT_EQ(Row(form, 11), "IP = \"localhost\", ");
    ASSERT_TRUE(NextCycle(seen));   // and again, 100 ms after the last one ended
}

TEST_F(WindowTest, ResetClickTakesEffectInTheNextCycle)
{
    FakeTable::Instance().Set(Rows(2));
    TForm1 form(Sources());
    form.show();
    int seen = 0;
    ASSERT_TRUE(NextCycle(seen));
    form.Button6->click();
    // The mode changes within the click, while the rows wait for the next cycle to be rebuilt.
    EXPECT_TRUE(form.baseline().ResetMode);
    EXPECT_EQ(Row(form, 2), "In (Byte): 1.50 KB");   // the click itself changes nothing shown
    ASSERT_TRUE(NextCycle(seen));
    EXPECT_EQ(Row(form, 2), "In (Byte): 0.00 B");
    // In reset mode the Out line reads "0,00 B" with a comma and the In line "0.00 B" with a
    // point. The two texts are checked as they are and must not be unified.
    EXPECT_EQ(Row(form, 3), "Out (Byte): 0,00 B");
    EXPECT_EQ(Row(form, 7), "In (Byte): 0.00 B");

    // The second click leaves the mode. No event is processed between it and the new table, so the
    // next cycle is the first to see both. It subtracts the counts of the last cycle in reset
    // mode: 2048 - 1536 = 512 for if1 and 4096 - 3072 = 1024 for if2.
    form.Button6->click();
    FakeTable::Instance().Set(Rows(2, 2048));   // if1 got 512 more bytes, if2 1024 more
    ASSERT_TRUE(NextCycle(seen));
    EXPECT_EQ(Row(form, 2), "In (Byte): 512.00 B");
    EXPECT_EQ(Row(form, 7), "In (Byte): 1.00 KB");
    // The baseline is taken off received bytes only. The sent count has not changed since before
    // the reset, yet it shows its full 1.00 KB and not zero.
    EXPECT_EQ(Row(form, 3), "Out (Byte): 1.00 KB");
}

TEST_F(WindowTest, RebuildsKeepScrollPositionAndSelection)
{
    FakeTable::Instance().Set(Rows(40));
    TForm1 form(Sources());
    form.show();
    int seen = 0;
    ASSERT_TRUE(NextCycle(seen));
    QListView& list = *form.ListBox1;
    // Row 120 = 5 * 24 is the description of if25, and row 122 is its In line.
    list.scrollTo(list.model()->index(120, 0), QAbstractItemView::PositionAtTop);
    list.setCurrentIndex(list.model()->index(122, 0));
    const int scrolled = list.verticalScrollBar()->value();
    // Without this the later comparison could hold trivially, with the list at the top both times.
    ASSERT_GT(scrolled, 0);

    FakeTable::Instance().Set(Rows(40, 4096));
    ASSERT_TRUE(NextCycle(seen));
    // 25 * 4096 = 102400 bytes are 100.00 KB, so the selected row itself changes its text and must
    // stay selected.
    EXPECT_EQ(Row(form, 122), "In (Byte): 100.00 KB");   // block 25's In line, changed
    EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);
    ASSERT_EQ(list.selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(list.selectionModel()->selectedIndexes().front().row(), 122);

    // Thirty interfaces leave 152 rows, so the selected row 122 still exists after the list has
    // shrunk.
    FakeTable::Instance().Set(Rows(30));   // fewer rows: the list shrinks at its end only
    ASSERT_TRUE(NextCycle(seen));
    EXPECT_EQ(list.model()->rowCount(), 5 * 30 + 2);
    EXPECT_EQ(list.selectionModel()->selectedIndexes().front().row(), 122);
}

TEST_F(WindowTest, OneRepaintPerCycle)
{
    FakeTable::Instance().Set(Rows(10));
    TForm1 form(Sources());
    form.show();
    int seen = 0;
    ASSERT_TRUE(NextCycle(seen));
    Pump(50);   // the first cycle's paint

    PaintCounter counter;
    form.ListBox1->viewport()->installEventFilter(&counter);
    form.Timer1->stop();
    for (int round = 1; round <= 5; ++round) {
        // A change the first rows show (1 KiB more on the first interface): changes out of
        // sight repaint nothing.
        FakeTable::Instance().Set(Rows(10, 1536 + 1024 * static_cast<std::uint64_t>(round)));
        const int before = counter.paints;
        form.Timer1Timer();
        form.Timer1->stop();
        EXPECT_TRUE(WaitUntil([&] { return counter.paints > before; })) << "round " << round;
        Pump(50);   // room for any further paint this cycle might have caused
        EXPECT_EQ(counter.paints - before, 1) << "round " << round;
    }
}

// Minimised, the window keeps its rows current and paints nothing, however they change; shown
// again, it paints them once, as they are then.
TEST_F(WindowTest, MinimisedPaintsNothingAndPaintsOnceWhenShownAgain)
{
    FakeTable::Instance().Set(Rows(10));
    TForm1 form(Sources());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    int seen = 0;
    ASSERT_TRUE(NextCycle(seen));
    Pump(50);

    PaintCounter counter;
    form.ListBox1->viewport()->installEventFilter(&counter);
    form.showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return form.isMinimized(); }));
    const int before = counter.paints;
    // 5 s of cycles, the first row changing in each (1 KiB more on the first interface).
    QElapsedTimer clock;
    clock.start();
    for (std::uint64_t more = 1; clock.elapsed() < 5000; ++more) {
        FakeTable::Instance().Set(Rows(10, 1536 + 1024 * more));
        ASSERT_TRUE(NextCycle(seen));
    }
    EXPECT_EQ(counter.paints - before, 0);
    form.Timer1->stop();
    Pump(150);   // the last cycle's changes, had they asked for a paint
    const QString current = Row(form, 2);
    EXPECT_NE(current, QStringLiteral("In (Byte): 1.50 KB")) << "the rows stopped following the counters";

    form.showNormal();
    ASSERT_TRUE(WaitUntil([&] { return counter.paints > before; }));
    Pump(150);   // room for a second paint, if showing again asked for more than one
    EXPECT_EQ(counter.paints - before, 1);
    EXPECT_EQ(Row(form, 2), current);
}

TEST_F(WindowTest, ErrorInACycleShowsOneBoxAndTheLoopGoesOn)
{
    FakeTable::Instance().Set(Rows(1));
    statusError = "Cannot write \"Status.lx\": create: Read-only file system";
    // The cast holds because main creates a VesparoApplication and not a plain QApplication.
    auto& app = *static_cast<VesparoApplication*>(QCoreApplication::instance());
    ::testing::internal::CaptureStderr();
    TForm1 form(Sources());
    form.show();

    QString title;
    QString text;
    int boxes = 0;
    QTimer closer;
    // Stands in for the user. The event loop keeps running while the box is open, so this timer
    // finds the box, notes its texts and closes it. If another box followed, a later tick would
    // find and count that as well.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            title = box->windowTitle();
            text = box->text();
            // An error reported while a box is open must reach stderr without opening a box of its
            // own.
            app.ReportError("a second error while the box is open");
            box->accept();
        }
    });
    closer.start(20);
    // Both conditions are needed: before the box appears none is open either, and the count rises
    // while it is still there.
    ASSERT_TRUE(WaitUntil([&] { return boxes > 0 && !app.errorBoxOpen(); }));
    Pump(400);   // long enough for several more ticks, were there any
    // Only the program's own lines: the platform plugin may add notes of its own.
    std::string said;
    std::istringstream captured(::testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(captured, line);)
        if (line.rfind("vesparo: ", 0) == 0)
            said += line + "\n";

    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(title, "Vesparo");
    EXPECT_EQ(text.toStdString(), statusError);
    EXPECT_EQ(said, "vesparo: " + statusError + "\nvesparo: a second error while the box is open\n");
    // The cycle that failed is the only one: the timer is not started again, even after the box
    // has been closed.
    EXPECT_EQ(cycles, 1);                       // refreshing stopped
    EXPECT_FALSE(form.Timer1->isActive());
    // Five lines for the one interface and two address rows. The list is filled although the write
    // in the same cycle failed.
    EXPECT_EQ(form.ListBox1->model()->rowCount(), 7);   // and the last list is shown whole
    bool loopRuns = false;
    // A zero timer fires only from a working event loop, which shows that the error has ended the
    // refreshing and not the program.
    QTimer::singleShot(0, [&] { loopRuns = true; });
    EXPECT_TRUE(WaitUntil([&] { return loopRuns; }));
}

TEST_F(WindowTest, AnAliasThatForgesABlockStaysOnItsInterfacesRow)
{
    // The alias imitates the end of its own line and then a complete block with an address line.
    // It uses LF CR, the break at which the model splits the address line, and adds CR LF and a
    // tab at the end.
    const std::string forged = std::string("eth0 (x)\n\r") + kBlockSeparator +
                               "\n\rDescription: fake0\n\rMAC-adress: 00-11-22-33-44-55\n\rIn (Byte): 1.00 TB"
                               "\n\rOut (Byte): 1.00 TB\n\r" + kBlockSeparator + "\n\rIP = 10.6.6.6, \r\n\t(y)";
    auto rows = Rows(2);
    rows[0] = MakeRow(1, forged, {0, 1, 2, 3, 4, 5}, 1536, 1024);
    FakeTable::Instance().Set(rows);
    TForm1 form(Sources());
    form.show();
    int seen = 0;
    ASSERT_TRUE(NextCycle(seen));

    auto& model = *form.ListBox1->model();
    // The row count is the first proof: a single break taken as real would add rows to the 12
    // expected.
    ASSERT_EQ(model.rowCount(), 2 * 5 + 2);   // two blocks of five, two addresses
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString text = Row(form, row);
        EXPECT_FALSE(text.contains(QChar('\n')) || text.contains(QChar('\r')) || text.contains(QChar('\t'))) << row;
        // Row 0 may contain the forged texts, as they are part of the alias; in another row they
        // would pass for real data.
        if (row != 0) {
            EXPECT_FALSE(text.contains("fake0") || text.contains("1.00 TB") || text.contains("10.6.6.6")) << row;
        }
    }
    const QString first = Row(form, 0);
    // Control characters are drawn as a caret and a letter: LF is ^J, CR is ^M and a tab is ^I. LF
    // CR thus becomes "^J^M", and the CR LF and tab near the end become "^M^J^I".
    EXPECT_TRUE(first.startsWith(QString::fromUtf8("Description: eth0 (x)^J^M-----"))) << first.toStdString();
    EXPECT_TRUE(first.endsWith(QString::fromUtf8("IP = 10.6.6.6, ^M^J^I(y)"))) << first.toStdString();
    EXPECT_EQ(Row(form, 1), "MAC-adress: 00-01-02-03-04-05");
    EXPECT_EQ(Row(form, 5), "Description: if2");
    EXPECT_EQ(Row(form, 10), "IP = 192.0.2.5, ");
    // The status file holds In and Out lines only, so the alias never reaches it.
    EXPECT_EQ(statusContent, "In (Byte): 1.50 KB\r\nOut (Byte): 1.00 KB\r\nIn (Byte): 3.00 KB\r\nOut (Byte): 1.00 KB\r\n");
}

TEST_F(WindowTest, ALongDescriptionScrollsIntoViewHorizontally)
{
    // Descriptions as long as Windows gives its filter drivers are scrolled to, not cut.
    auto rows = Rows(3);
    const std::string description = std::string(116, 'W') + "|END";
    rows[1] = MakeRow(2, description, {0, 1, 2, 3, 4, 5}, 1536, 1024);
    FakeTable::Instance().Set(rows);
    TForm1 form(Sources());
    form.show();
    int seen = 0;
    ASSERT_TRUE(NextCycle(seen));
    // Row 5 is the first line of the second block, hence the description of if2.
    ASSERT_EQ(Row(form, 5).toStdString(), "Description: " + description);
    QScrollBar& bar = *form.ListBox1->horizontalScrollBar();
    // The bar's range is set when the view lays itself out, which may come only after the cycle
    // has ended.
    ASSERT_TRUE(WaitUntil([&] { return bar.maximum() > 0; }));
    EXPECT_TRUE(bar.isVisible());
    const int width = form.ListBox1->fontMetrics().horizontalAdvance(Row(form, 5));
    // The bar's maximum plus the visible width is the width that can be reached by scrolling, and
    // it must cover the whole text.
    EXPECT_GE(bar.maximum() + form.ListBox1->viewport()->width(), width);
    bar.setValue(bar.maximum());
    Pump(50);
    const QRect row = form.ListBox1->visualRect(form.ListBox1->model()->index(5, 0));
    EXPECT_GE(row.right(), form.ListBox1->viewport()->rect().right()) << "the row ends before the list's edge";
    // Positions are relative to the viewport, so row.left() is negative once scrolled.
    // QRect::right() is the last pixel inside, hence the 1 added for the edge just after it.
    EXPECT_LE(row.left() + width, form.ListBox1->viewport()->rect().right() + 1) << "its end is out of sight";

    // Without it the list needs no scroll bar.
    FakeTable::Instance().Set(Rows(3));
    ASSERT_TRUE(NextCycle(seen));
    // The width must also shrink again: a view that only remembered its widest row would keep the
    // bar.
    EXPECT_TRUE(WaitUntil([&] { return bar.maximum() == 0; }));
}

TEST_F(WindowTest, TerminationSignalsCloseTheWindowOnceTheCycleHasFinished)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        FakeTable::Instance().Set(Rows(2));
        // A new object and a new form for each signal, so that every round starts with a visible
        // window.
        TerminationSignals terminations;
        TForm1 form(Sources());
        QObject::connect(&terminations, &TerminationSignals::received, qApp, &QApplication::closeAllWindows);   // as the program does
        form.show();
        // Sent while the status file is written: the cycle finishes, then the window closes.
        bool visibleAfterSignal = false;
        duringWrite = [&] {
            ::raise(signalNumber);
            // By now raise has returned and the signal has been handled. A window still visible
            // shows that the handler does not close it itself but leaves that to the event loop.
            visibleAfterSignal = form.isVisible();
        };
        ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); })) << "the signal did not close the window";
        // The hook refers to a local of this round and would raise the signal again in another
        // cycle; the timer of the hidden form is still active.
        duringWrite = nullptr;
        EXPECT_TRUE(visibleAfterSignal);
        EXPECT_EQ(cycles, 1);
        EXPECT_EQ(form.displayList().Count(), 11u);   // the cycle's list is whole
        EXPECT_TRUE(form.Timer1->isActive());        // and it ended as cycles end, timer running again
        // The counter belongs to the fixture and would carry over, while the check above expects
        // one cycle per signal.
        cycles = 0;
    }
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signalNumber, SIG_DFL);   // the test program can be stopped again
}

// Breaks inside earlier lines stay in their rows; only the last line is split at LF CR. A break at
// the very end adds no empty row, so "IP = a, \n\rIP = b, \n\r" gives two rows. No lines give no
// rows, but one empty line, or one holding just a break, gives one empty row.
TEST(ListBoxModelRows, OnlyTheAddressLineIsSplit)
{
    const struct {
        std::vector<std::string> lines;
        std::vector<std::string> rows;
    } cases[] = {
        {{}, {}},
        {{""}, {""}},
        {{"Description: eth0", ""}, {"Description: eth0", ""}},
        {{"Description: a\n\rb", "IP = 192.0.2.5, \n\r"}, {"Description: a\n\rb", "IP = 192.0.2.5, "}},
        {{"x\n\r", "\n\r", "IP = a, \n\rIP = b, \n\r"}, {"x\n\r", "\n\r", "IP = a, ", "IP = b, "}},
        {{"IP = a, \r\nIP = b, "}, {"IP = a, \r\nIP = b, "}},   // only LF CR breaks the line
        {{"\n\r"}, {""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string_view> rows;
        ListBoxModel::LinesToRows(c.lines, rows);
        // The rows are views, so they are copied into strings to be compared and printed.
        EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.end()), c.rows) << ::testing::PrintToString(c.lines);
    }
}

// The model keeps its lines' and rows' storage from one refresh to the next: what the view is
// told and what it reads must still be exactly the new lines, whichever way the list changed.
TEST(ListBoxModelRows, EachRefreshSignalsOnlyWhatChanged)
{
    ListBoxModel model(nullptr, "UTF-8");
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // One refresh as the program does it: cleared and filled again between BeginUpdate and
    // EndUpdate. The spies are emptied first, so their counts cover this refresh alone.
    const auto publish = [&](const std::vector<std::string>& lines) {
        inserted.clear();
        removed.clear();
        changed.clear();
        model.BeginUpdate();
        model.Clear();
        for (const std::string& line : lines)
            model.Add(line);
        model.EndUpdate();
    };
    const auto shown = [&] {
        std::vector<std::string> rows;
        for (int i = 0; i < model.rowCount(); ++i)
            rows.push_back(model.data(model.index(i)).toString().toStdString());
        return rows;
    };
    const auto rowsOf = [](const QSignalSpy& spy) {
        // rowsInserted and rowsRemoved carry the parent, the first row and the last row; both row
        // numbers are inclusive.
        return std::pair(spy.at(0).at(1).toInt(), spy.at(0).at(2).toInt());
    };
    const auto changedRows = [&] {
        return std::pair(changed.at(0).at(0).value<QModelIndex>().row(), changed.at(0).at(1).value<QModelIndex>().row());
    };

    // Three lines become four rows, as the last line holds two addresses, so rows 0 to 3 are
    // inserted.
    publish({"a long first line of the first refresh", "b", "IP = a, \n\rIP = b, \n\r"});
    EXPECT_EQ(shown(), (std::vector<std::string>{"a long first line of the first refresh", "b", "IP = a, ", "IP = b, "}));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(rowsOf(inserted), std::pair(0, 3));
    EXPECT_EQ(removed.count() + changed.count(), 0);

    publish({"a long first line of the first refresh", "b", "IP = a, \n\rIP = b, \n\r"});
    EXPECT_EQ(inserted.count() + removed.count() + changed.count(), 0) << "nothing changed";

    // Only the second line differs, so the change covers row 1 alone and the unchanged rows around
    // it are left out.
    publish({"a long first line of the first refresh", "c", "IP = a, \n\rIP = b, \n\r"});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changedRows(), std::pair(1, 1));
    EXPECT_EQ(inserted.count() + removed.count(), 0);

    // Four rows become two: rows 2 and 3 go, and rows 0 and 1 both have new text.
    publish({"x", "IP = a, \n\r"});   // fewer and shorter lines in the storage of longer ones
    EXPECT_EQ(shown(), (std::vector<std::string>{"x", "IP = a, "}));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(rowsOf(removed), std::pair(2, 3));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changedRows(), std::pair(0, 1));
    EXPECT_EQ(model.Count(), 2u);
    // Two lines are left, so index 2 is out of range, even if storage from the longer refresh is
    // kept.
    EXPECT_THROW(model.Get(2), std::out_of_range);

    // Row 0 is still "x" and is not reported. Row 1 turns from an address into "y", and rows 2 and
    // 3 are new.
    publish({"x", "y", "z", "IP = \"localhost\", \n\r"});   // more again, in storage the last refresh left
    EXPECT_EQ(shown(), (std::vector<std::string>{"x", "y", "z", "IP = \"localhost\", "}));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(rowsOf(inserted), std::pair(2, 3));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changedRows(), std::pair(1, 1));
    EXPECT_EQ(model.Get(2), "z");
}

TEST(ListBoxModelRows, TextIsDecodedWithTheLocalesSetAndControlsAreDrawn)
{
    const struct {
        const char* characterSet;
        // A std::string with its own length, as one case begins with a zero byte that would end a
        // C string.
        std::string bytes;
        const char* shown;   // UTF-8
    } cases[] = {
        {"UTF-8", "a\tb\x7F", "a^Ib^?"},
        {"UTF-8", std::string("\0\x1B\x1F", 3), "^@^[^_"},
        {"UTF-8", "x)\n\rDescription: y", "x)^J^MDescription: y"},
        {"UTF-8", "caf\xC3\xA9", "caf\u00E9"},
        {"UTF-8", "\xC2\x85 \xC2\x9B", "<U+0085> <U+009B>"},                 // C1 controls: NEL, CSI
        {"UTF-8", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "a<U+2028>b<U+2029>"},  // line, paragraph separator
        // Bidirectional controls and invisible format characters, each in its place: the row
        // keeps its order, whatever the controls would have done to it.
        {"UTF-8", "a\xE2\x80\xAE" "cba\xE2\x80\xAC" "d", "a<U+202E>cba<U+202C>d"},
        {"UTF-8", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
         "<U+202A><U+202B><U+202D><U+2066><U+2067><U+2068><U+2069>"},
        {"UTF-8", "l\xE2\x80\x8Er\xE2\x80\x8F\xD8\x9C", "l<U+200E>r<U+200F><U+061C>"},
        {"UTF-8", "e\xE2\x80\x8B" "t\xE2\x80\x8C\xE2\x80\x8D\xE2\x81\xA0\xE2\x81\xA4\xEF\xBB\xBF\xE1\xA0\x8E\xC2\xAD" "h",
         "e<U+200B>t<U+200C><U+200D><U+2060><U+2064><U+FEFF><U+180E><U+00AD>h"},
        {"UTF-8", "tag\xF3\xA0\x81\x81", "tag<U+E0041>"},                  // beyond the BMP
        {"UTF-8", "\xD7\x90\xD7\x91 \xF0\x9F\x98\x80", "\u05D0\u05D1 \U0001F600"},  // as they are
        {"UTF-8", "\xFF", "\uFFFD"},
        {"ANSI_X3.4-1968", "caf\xC3\xA9", "caf\u00E9"},                 // the C locale: as UTF-8
        {"ISO-8859-1", "1\xA0" "000,00 B", "1\u00A0" "000,00 B"},
        {"ISO-8859-1", "caf\xE9 \x85\n\r\x1B", "caf\u00E9 <U+0085>^J^M^["},
        {"ISO-8859-15", "\xA4", "\u20AC"},
        {"EUC-JP", "\xA4\xA2", "\u3042"},
        {"EUC-JP", "a\xA4", "a\uFFFD"},                                  // cut off in a character
        {"EUC-JP", "\xFF\xFF" "b", "\uFFFD\uFFFDb"},
        {"no-such-set", "caf\xC3\xA9", "caf\u00E9"},
    };
    for (const auto& c : cases) {
        ListBoxModel model(nullptr, c.characterSet);
        // A control byte below 0x20 is shown as a caret and the character 0x40 above it: ESC,
        // 0x1B, becomes "^[" since 0x1B + 0x40 = 0x5B. DEL is "^?". Controls and invisible format
        // characters beyond ASCII appear by code point, as in <U+202E>, and undecodable bytes as
        // U+FFFD.
        EXPECT_EQ(model.RowText(c.bytes).toStdString(), c.shown) << c.characterSet << " " << ::testing::PrintToString(c.bytes);
    }
}

int main(int argc, char** argv)
{
    // Has to be set before the application object exists, because Qt picks its platform plugin
    // when that is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Comes before the application object, since constructing that lets Qt set up the process's
    // locale.
    KeepLocaleCharacterSet();
    VesparoApplication app(argc, argv);
    // The test defined after main runs as well: tests register themselves during static
    // initialisation, before main begins.
    return RUN_ALL_TESTS();
}

// Qt's own Wayland title bar has a maximize button whatever the flags say; the window stays its size.
TEST_F(WindowTest, AskedToMaximizeTheWindowKeepsItsFixedSize)
{
    FakeTable::Instance().Set(Rows(1));
    TForm1 form(Sources());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const Qt::WindowState larger : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
        // The state comes back from the platform a moment after it is asked for, and the window
        // leaves it later still: until it has come, the window is in no state for want of it.
        bool entered = false;
        const EventWatch watch(&form, [&](QEvent* event) {
            entered = entered || (event->type() == QEvent::WindowStateChange && (form.windowState() & larger) != 0);
        });
        form.windowHandle()->setWindowStates(larger);   // as the title bar's button does
        EXPECT_TRUE(WaitUntil([&] { return entered && form.windowState() == Qt::WindowNoState; }))
            << entered << " " << form.windowState();
        Pump(50);
        EXPECT_EQ(form.windowState(), Qt::WindowNoState);
        EXPECT_EQ(form.size(), QSize(333, 334));
    }
}

// Ctrl+C and the context menu copy what the list shows: the row, or an interface's hardware
// address alone from any of its rows; an address row offers only the row.
TEST_F(WindowTest, CtrlCAndTheContextMenuCopyTheRowOrTheHardwareAddress)
{
    auto rows = Rows(2);
    rows[1] = MakeRow(2, "eth0 (\x01x)", {0xAA, 0xBB, 0xCC, 0x00, 0x11, 0x22}, 1536, 1024);
    FakeTable::Instance().Set(rows);
    TForm1 form(Sources());
    form.show();
    int seen = 0;
    ASSERT_TRUE(NextCycle(seen));
    QListView& list = *form.ListBox1;
    QClipboard& clipboard = *QGuiApplication::clipboard();

    // Ctrl+C on the current row, moved there by the keyboard as a user would.
    list.setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_EQ(list.currentIndex().row(), 5);
    clipboard.clear();
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard.text(), "Description: eth0 (^Ax)");   // as shown, the control as its symbol

    // The menu, asked for with a right click on a row (its actions by their text), then chosen.
    const auto menuAt = [&](int row) -> QMenu* {
        list.scrollTo(list.model()->index(row, 0));
        const QPoint at = list.visualRect(list.model()->index(row, 0)).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &click);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    const auto texts = [](QMenu& menu) {
        QStringList all;
        for (QAction* action : menu.actions())
            all << action->text();
        return all;
    };
    const struct {
        int row;
        QStringList offered;
        QString copied, addressCopied;
    } cases[] = {
        {1, {"Copy", "Copy hardware address"}, "MAC-adress: 00-01-02-03-04-05", "00-01-02-03-04-05"},
        {8, {"Copy", "Copy hardware address"}, "Out (Byte): 1.00 KB", "AA-BB-CC-00-11-22"},
        {9, {"Copy", "Copy hardware address"}, QString::fromLatin1(kBlockSeparator), "AA-BB-CC-00-11-22"},
        {11, {"Copy"}, "IP = \"localhost\", ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        for (int choice = 0; choice < c.offered.size(); ++choice) {
            QMenu* menu = menuAt(c.row);
            ASSERT_NE(menu, nullptr) << "no menu came up";
            EXPECT_EQ(texts(*menu), c.offered);
            clipboard.clear();
            menu->actions().at(choice)->trigger();
            menu->close();
            EXPECT_EQ(clipboard.text(), choice == 0 ? c.copied : c.addressCopied);
        }
    }

    // The menu key opens it at the current row, and the list is as it was.
    list.setCurrentIndex(list.model()->index(2, 0));
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), list.mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(&list, &key);
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    clipboard.clear();
    menu->actions().at(1)->trigger();
    menu->close();
    EXPECT_EQ(clipboard.text(), "00-01-02-03-04-05");
    EXPECT_EQ(list.model()->rowCount(), 12);
    EXPECT_EQ(list.currentIndex().row(), 2);
}
