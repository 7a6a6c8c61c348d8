// The real window on Qt's offscreen platform.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <sstream>

#include "app/main_window.h"
#include "app/vesparo_application.h"
#include "netquery/linux/iftable_loader.h"
#include "tests/support/fake_table.h"

using namespace vesparo;
using vesparo::testing::FakeTable;
using vesparo::testing::MakeRow;

namespace {

// The condition is tested before the clock, so one that already holds returns true without running
// any event, and one met during the last pass still counts. It is looked at only between
// processEvents calls, so a handler that makes it true has returned by the time the caller goes
// on.
bool WaitUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs the event loop for a while.
void Pump(int milliseconds)
{
    // The condition never holds, so the wait runs to its limit, and its false result means nothing
    // here.
    WaitUntil([] { return false; }, milliseconds);
}

// Received bytes grow with the index while sent bytes stay at 1024: Rows(2) gives if1 1536 and if2
// 3072. A wrong row or a swapped block therefore shows in the In lines.
std::vector<MIB_IFROW> Rows(int n, std::uint64_t received = 1536)
{
    std::vector<MIB_IFROW> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back(MakeRow(static_cast<std::uint32_t>(i), "if" + std::to_string(i), {0, 1, 2, 3, 4, 5},
                               received * static_cast<std::uint64_t>(i), 1024));
    return rows;
}

// Feeds the window from the fake table and counts its cycles through the status writer, so no
// status file is written. The sources hold a pointer to the fixture; a form made inside a test
// body is gone before the fixture is.
class WindowTest : public ::testing::Test {
protected:
    CycleSources Sources()
    {
        CycleSources sources;
        sources.table = LibraryInterfaceTable(FakeTable::Instance().path());
        sources.queryAddresses = [] { return std::vector<std::string>{"192.0.2.5", "127.0.0.1"}; };
        // Failed writes are counted too, so the error test can tell how many cycles ran. The
        // message is read at each call, so a test may set it after the sources are made.
        sources.writeStatus = [this](const DisplayList&, std::size_t) -> std::optional<std::string> {
            ++cycles;
            if (!statusError.empty())
                return statusError;
            return std::nullopt;
        };
        sources.separators = {".", ","};
        return sources;
    }

    QString Row(TForm1& form, int row) { return form.ListBox1->model()->index(row, 0).data().toString(); }

    // Waits for a cycle that ends after the call, whatever ran earlier. Change the fake table
    // before calling this, or the cycle waited for may show the old rows.
    bool NextCycle(int& seen)
    {
        const int before = cycles;
        const bool ran = WaitUntil([&] { return cycles > before; });
        seen = cycles;
        return ran;
    }

    int cycles = 0;
    // Empty means that the write succeeds.
    std::string statusError;
};

}  // namespace

TEST_F(WindowTest, LayoutCaptionsFlagsAndTabOrder)
{
    FakeTable::Instance().Set({});
    TForm1 form(Sources());
    form.show();
    EXPECT_EQ(form.windowTitle(), "Vesparo");
    EXPECT_EQ(form.pos(), QPoint(274, 261));
    EXPECT_EQ(form.size(), QSize(333, 334));
    // Equal limits keep the window from being resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    EXPECT_EQ(form.font().pointSize(), 8);   // "MS Sans Serif", or the sans-serif font standing in

    EXPECT_EQ(form.Button6->text(), "Reset");
    EXPECT_EQ(form.Button6->geometry(), QRect(7, 11, 306, 20));
    EXPECT_EQ(form.ListBox1->geometry(), QRect(7, 37, 306, 195));
    EXPECT_EQ(form.ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
    for (QLabel* label : {form.Label1, form.Label2}) {
        // A label narrower or lower than its text in the current font would cut it off.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        EXPECT_GE(label->height(), label->fontMetrics().height());
    }
    EXPECT_EQ(form.Label1->text(), "Label1");
    EXPECT_EQ(form.Label1->pos(), QPoint(8, 240));
    EXPECT_EQ(form.Label2->text(), "Label2");
    EXPECT_EQ(form.Label2->pos(), QPoint(8, 256));

    EXPECT_EQ(form.Timer1->interval(), 100);
    EXPECT_TRUE(form.Timer1->isActive());
    // A widget has the focus only while its window is active, and activation arrives through the
    // event loop, hence the wait below before any Tab is sent.
    form.activateWindow();
    form.ListBox1->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return form.ListBox1->hasFocus(); }));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(form.ListBox1, &tab);
    EXPECT_TRUE(form.Button6->hasFocus());
    QApplication::sendEvent(form.Button6, &tab);
    EXPECT_TRUE(form.ListBox1->hasFocus());   // and round again: nothing else takes the focus
}

TEST_F(WindowTest, FirstTickFillsTheListOneRowPerAddress)
{
    FakeTable::Instance().Set(Rows(2));
    TForm1 form(Sources());
    form.show();
    EXPECT_EQ(form.ListBox1->model()->rowCount(), 0);   // nothing before the first interval
    int seen = 0;
    ASSERT_TRUE(NextCycle(seen));
    // Two interfaces give five lines each and the addresses share one, so 2 * 5 + 1 = 11. The
    // address line breaks into a row per address, which makes 12 rows.
    EXPECT_EQ(form.displayList().Count(), 11u);
    ASSERT_EQ(form.ListBox1->model()->rowCount(), 12);
    EXPECT_EQ(Row(form, 0), "Description: if1");
    EXPECT_EQ(Row(form, 2), "In (Byte): 1.50 KB");
    // The second block starts at row 5, so its Out line is row 5 + 3.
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
    EXPECT_TRUE(form.baseline().ResetMode);
    EXPECT_EQ(Row(form, 2), "In (Byte): 1.50 KB");   // the click itself changes nothing shown
    ASSERT_TRUE(NextCycle(seen));
    // The counts have not moved since the reset: 1536 - 1536 = 0.
    EXPECT_EQ(Row(form, 2), "In (Byte): 0.00 B");
    EXPECT_EQ(Row(form, 3), "Out (Byte): 0,00 B");
    EXPECT_EQ(Row(form, 7), "In (Byte): 0.00 B");

    form.Button6->click();
    FakeTable::Instance().Set(Rows(2, 2048));   // if1 got 512 more bytes, if2 1024 more
    ASSERT_TRUE(NextCycle(seen));
    // In still counts from the first reset: 2048 - 1536 = 512 for if1 and 4096 - 3072 = 1024 for
    // if2. A new start taken at the second click would give 0.
    EXPECT_EQ(Row(form, 2), "In (Byte): 512.00 B");
    EXPECT_EQ(Row(form, 7), "In (Byte): 1.00 KB");
    // Out shows the whole 1024 again.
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
    // Row 120 is 24 * 5, the first line of block 25, and row 122 is its In line.
    list.scrollTo(list.model()->index(120, 0), QAbstractItemView::PositionAtTop);
    list.setCurrentIndex(list.model()->index(122, 0));
    // Read after the selection is set, since making an item current can scroll the view too.
    const int scrolled = list.verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    // Interface 25 goes from 25 * 1536 bytes, 37.50 KB, to 25 * 4096, 100.00 KB.
    FakeTable::Instance().Set(Rows(40, 4096));
    ASSERT_TRUE(NextCycle(seen));
    EXPECT_EQ(Row(form, 122), "In (Byte): 100.00 KB");   // block 25's In line, changed
    EXPECT_EQ(list.verticalScrollBar()->value(), scrolled);
    ASSERT_EQ(list.selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(list.selectionModel()->selectedIndexes().front().row(), 122);

    FakeTable::Instance().Set(Rows(30));   // fewer rows: the list shrinks at its end only
    ASSERT_TRUE(NextCycle(seen));
    // The two address rows move up to 150 and 151, so the selected row 122 still lies inside a
    // block.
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

    // Returning false passes each event on, so the list paints as usual while being counted.
    // Declared after the form, the counter is destroyed first, and QObject then drops the filter.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    // An item view draws on its viewport, so the paint events arrive there and not at the list
    // itself.
    form.ListBox1->viewport()->installEventFilter(&counter);
    // From here cycles run only when called by hand; a tick during Pump would add a paint of its
    // own.
    form.Timer1->stop();
    for (int round = 1; round <= 5; ++round) {
        // A change the first rows show (1 KiB more on the first interface): changes out of
        // sight repaint nothing.
        FakeTable::Instance().Set(Rows(10, 1536 + 1024 * static_cast<std::uint64_t>(round)));
        const int before = counter.paints;
        form.Timer1Timer();
        // The cycle starts the timer again for the next one, so it has to be stopped after every
        // round.
        form.Timer1->stop();
        EXPECT_TRUE(WaitUntil([&] { return counter.paints > before; })) << "round " << round;
        Pump(50);   // room for any further paint this cycle might have caused
        EXPECT_EQ(counter.paints - before, 1) << "round " << round;
    }
}

TEST_F(WindowTest, ErrorInACycleShowsOneBoxAndTheLoopGoesOn)
{
    FakeTable::Instance().Set(Rows(1));
    statusError = "Cannot write \"Status.lx\": create: Read-only file system";
    // The cast holds because main makes the application object of this type.
    auto& app = *static_cast<VesparoApplication*>(QCoreApplication::instance());
    ::testing::internal::CaptureStderr();
    TForm1 form(Sources());
    form.show();

    QString title;
    QString text;
    int boxes = 0;
    QTimer closer;
    // This timer keeps firing while the box is open, which lets the test read and close it from
    // inside. A second box would be counted as well, so the error reported here must reach stderr
    // alone.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            title = box->windowTitle();
            text = box->text();
            app.ReportError("a second error while the box is open");
            box->accept();
        }
    });
    closer.start(20);
    // Both parts are needed: before the first tick no box is open either.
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
    EXPECT_EQ(cycles, 1);                       // refreshing stopped
    EXPECT_FALSE(form.Timer1->isActive());
    // One interface and two addresses: 5 + 2 rows.
    EXPECT_EQ(form.ListBox1->model()->rowCount(), 7);   // and the last list is shown whole
    // A zero timer fires only if events are still being handled after the error.
    bool loopRuns = false;
    QTimer::singleShot(0, [&] { loopRuns = true; });
    EXPECT_TRUE(WaitUntil([&] { return loopRuns; }));
}

TEST(ListBoxModelRows, LinesBecomeRowsOfOneHeight)
{
    // A break at the end of a line adds no empty row, yet a line with no text still takes one row.
    const struct {
        std::string line;
        std::vector<std::string> rows;
    } cases[] = {
        {"", {""}},
        {"Description: eth0", {"Description: eth0"}},
        {"IP = 192.0.2.5, \n\r", {"IP = 192.0.2.5, "}},
        {"IP = a, \n\rIP = b, \n\r", {"IP = a, ", "IP = b, "}},
        {"a\r\nb", {"a\r\nb"}},          // only LF CR breaks the line
        {"\n\r", {""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> rows;
        ListBoxModel::AppendRows(c.line, rows);
        EXPECT_EQ(rows, c.rows) << c.line;
    }
    // Control characters become their visible Unicode pictures: tab, 9, turns into U+2409, and
    // delete, 0x7F, into U+2421.
    EXPECT_EQ(ListBoxModel::RowText("a\tb\x7F"), QString::fromUtf8("a\u2409b\u2421"));
    EXPECT_EQ(ListBoxModel::RowText("caf\xC3\xA9"), QString::fromUtf8("caf\u00E9"));
}

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is built, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets need a living application object, so it is made before the tests run and outlasts
    // them.
    VesparoApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
