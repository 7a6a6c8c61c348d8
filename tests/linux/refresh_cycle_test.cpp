/*
 * Runs whole refresh cycles and checks what they leave behind: the list's lines, the row count
 * handed to the status writer, the timer's state and the outcome. The rows come mostly from a fake
 * library steered through FakeTable::Instance(), which the tests share, so each test that reads it
 * sets its rows first. The fixture wires that library, a fixed address list and an in-memory
 * status writer into a CycleSources, and RunCycle runs one cycle over them. Checks on the list
 * rest on its layout: five lines for each row, then one address line, so n rows give 5n + 1 lines.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "iftable/iftable.h"
#include "monitor/refresh_cycle.h"
#include "netquery/linux/interface_table.h"
#include "tests/support/cycle_fixture.h"
#include "tests/support/fake_iftable_api.h"
#include "tests/support/fake_table.h"
#include "tests/support/line_list.h"
#include "tests/support/stand_in_timer.h"

using namespace vesparo;
using namespace vesparo::iftable;
using vesparo::testing::Cycle;
using vesparo::testing::FakeIfTableBehaviour;
using vesparo::testing::FakeTable;
using vesparo::testing::FixtureLibrary;
using vesparo::testing::MakeRow;
using vesparo::testing::WayOut;

namespace {

// One cycle's world: the fake library, a fixed address list and a status file kept in memory.
class RefreshCycleTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture, so a test may change addresses up to the moment the cycle
    // queries them. The sources must not outlive the fixture; RunCycle keeps them within its own
    // scope.
    CycleSources Sources(std::string libraryPath)
    {
        CycleSources sources;
        sources.table = LibraryInterfaceTable(std::move(libraryPath));
        sources.queryAddresses = [this] { return addresses; };
        sources.writeStatus = [this](const DisplayList& written, std::size_t n) -> std::optional<std::string> {
            // The status is written from a finished list: the address line must already be there,
            // or the count would be one short.
            EXPECT_EQ(written.Count(), 5 * n + 1);
            statusRows = n;
            return std::nullopt;
        };
        // Set by hand so that expected texts such as "1,023.00 B" don't depend on the locale the
        // tests run in.
        sources.separators = {".", ","};
        return sources;
    }

    // Each call builds a new RefreshCycle, while the list, timer and baseline live on in the
    // fixture, as they would between two refreshes.
    CycleOutcome RunCycle(const std::string& libraryPath = FakeTable::Instance().path())
    {
        RefreshCycle cycle(list, timer, baseline, Sources(libraryPath));
        return cycle.Run();
    }

    LineList list;
    StandInTimer timer;
    BaselineState baseline;
    std::vector<std::string> addresses{"192.0.2.5"};
    // Starts at a number no test expects, so that a status written for zero rows can be told from
    // one that was not written at all.
    std::size_t statusRows = 99;
};

}  // namespace

TEST_F(RefreshCycleTest, NoRowsGiveOnlyTheAddressLine)
{
    FakeTable::Instance().Set({});
    // A line from before the cycle, which must be gone afterwards even though there are no rows to
    // replace it.
    list.Add("left over");
    EXPECT_EQ(RunCycle().end, CycleEnd::Refreshed);
    EXPECT_EQ(list.lines(), std::vector<std::string>{"IP = 192.0.2.5, \n\r"});
    EXPECT_EQ(statusRows, 0u);
    EXPECT_TRUE(timer.running);
    EXPECT_EQ(timer.stops, 1);
    EXPECT_EQ(list.OpenBatches(), 0);
}

// Every step the cycle takes on the window's side, in order.
TEST(RefreshCycleOrder, StepsRunInTheirOrder)
{
    std::vector<std::string> log;
    // Clear and Add are passed on to a real LineList as well as logged, so that Count and Get
    // answer truthfully while the cycle runs.
    struct LoggingList final : DisplayList {
        std::vector<std::string>& log;
        LineList lines;
        explicit LoggingList(std::vector<std::string>& l) : log(l) {}
        void Clear() override { log.push_back("clear"); lines.Clear(); }
        void Add(std::string_view line) override { log.push_back("add"); lines.Add(line); }
        const std::string& Get(std::size_t i) const override { return lines.Get(i); }
        std::size_t Count() const override { return lines.Count(); }
        void BeginUpdate() override { log.push_back("begin"); }
        void EndUpdate() override { log.push_back("end"); }
    } list(log);
    struct LoggingTimer final : RefreshTimer {
        std::vector<std::string>& log;
        explicit LoggingTimer(std::vector<std::string>& l) : log(l) {}
        void Stop() override { log.push_back("stop"); }
        void Start() override { log.push_back("start"); }
    } timer(log);
    FakeTable::Instance().Set({MakeRow(1, "eth0", {}, 1, 1)});
    CycleSources sources;
    sources.table = LibraryInterfaceTable(FakeTable::Instance().path());
    sources.queryAddresses = [&] {
        log.push_back("addresses");
        return std::vector<std::string>{};
    };
    sources.writeStatus = [&](const DisplayList&, std::size_t) {
        log.push_back("status");
        return std::optional<std::string>();
    };
    BaselineState baseline;
    EXPECT_EQ(RefreshCycle(list, timer, baseline, std::move(sources)).Run().end, CycleEnd::Refreshed);
    // The five adds are eth0's block; the sixth, after the address query, is the address line,
    // added even for an empty list. The status is written before the update ends, and the timer is
    // stopped first and started last, so it stays idle for the whole cycle.
    EXPECT_EQ(log, (std::vector<std::string>{"stop", "begin", "clear", "add", "add", "add", "add", "add", "addresses",
                                             "add", "status", "end", "start"}));
}

TEST_F(RefreshCycleTest, OneRowGivesSixLines)
{
    // 1536 / 1024 gives 1.50 KB. 1023 is one short of the next unit, so it stays in bytes and is
    // the case that shows the thousands separator.
    FakeTable::Instance().Set({MakeRow(1, "eth0", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 1536, 1023)});
    RunCycle();
    const std::vector<std::string> expected = {
        "Description: eth0",
        "MAC-adress: 00-1A-2B-3C-4D-5E",
        "In (Byte): 1.50 KB",
        "Out (Byte): 1,023.00 B",
        "-------------------------------------------------",
        "IP = 192.0.2.5, \n\r",
    };
    EXPECT_EQ(list.lines(), expected);
    EXPECT_EQ(statusRows, 1u);
    // The first buffer was large enough, so the table was read in a single call.
    EXPECT_EQ(FakeTable::Instance().Calls(), 1u);
}

TEST_F(RefreshCycleTest, SeveralRowsInTableOrderWithCountersPast4GiB)
{
    // 6.5 GiB; its low 32 bits alone would read as 2.50 GB. The 5 TB below has all its low 32 bits
    // zero and would read as nothing.
    const std::uint64_t big = (6ull << 30) + (512ull << 20);
    FakeTable::Instance().Set({MakeRow(3, "lo", {0, 0, 0, 0, 0, 0}, 0, 0),
                               MakeRow(1, "tun0", {}, big, 5ull << 40),
                               MakeRow(7, "veth0 (uplink)", {0xFF}, 1024, 1048576)});
    addresses = {};
    RunCycle();
    ASSERT_EQ(list.Count(), 16u);
    EXPECT_EQ(list.Get(0), "Description: lo");
    EXPECT_EQ(list.Get(1), "MAC-adress: 00-00-00-00-00-00");
    EXPECT_EQ(list.Get(5), "Description: tun0");
    EXPECT_EQ(list.Get(6), "MAC-adress: 00-00-00-00-00-00");
    EXPECT_EQ(list.Get(7), "In (Byte): 6.50 GB");
    EXPECT_EQ(list.Get(8), "Out (Byte): 5.00 TB");
    EXPECT_EQ(list.Get(10), "Description: veth0 (uplink)");
    EXPECT_EQ(list.Get(11), "MAC-adress: FF");
    EXPECT_EQ(list.Get(13), "Out (Byte): 1.00 MB");
    EXPECT_EQ(list.Get(15), "");   // an empty address list still adds its line
    EXPECT_EQ(statusRows, 3u);
}

TEST_F(RefreshCycleTest, DescriptionsEndAtTheFirstZeroByteOrTheField)
{
    InterfaceRow full = MakeRow(1, std::string(256, 'x'), {}, 0, 0);
    // The explicit length 5 carries the zero byte and "cd" into the row; a plain literal would end
    // at "ab" and test nothing.
    InterfaceRow embedded = MakeRow(2, std::string_view("ab\0cd", 5), {}, 0, 0);
    FakeTable::Instance().Set({full, embedded});
    RunCycle();
    EXPECT_EQ(list.Get(0), "Description: " + std::string(256, 'x'));
    EXPECT_EQ(list.Get(5), "Description: ab");
}

TEST_F(RefreshCycleTest, FailedReadShowsNoBlocks)
{
    // The row is set but the call reports failure, so eth0 must not show. The cycle still adds the
    // address line, writes a status for zero rows and starts the timer again.
    FakeTable::Instance().Set({MakeRow(1, "eth0", {}, 1, 1)}, {ERROR_GEN_FAILURE, 0, 0});
    RunCycle();
    EXPECT_EQ(list.lines(), std::vector<std::string>{"IP = 192.0.2.5, \n\r"});
    EXPECT_EQ(statusRows, 0u);
    EXPECT_TRUE(timer.running);
}

TEST_F(RefreshCycleTest, TableLargerThanTheFirstBufferIsReadWhole)
{
    std::vector<InterfaceRow> rows;
    for (std::uint32_t i = 1; i <= 3000; ++i)
        rows.push_back(MakeRow(i, "if" + std::to_string(i), {1, 2, 3, 4, 5, 6}, i, i));
    FakeTable::Instance().Set(rows);
    RunCycle();
    EXPECT_EQ(list.Count(), 5 * 3000 + 1u);
    EXPECT_EQ(list.Get(5 * 2999), "Description: if3000");
    std::uint32_t lastSize = 0;
    // The first call is refused for want of room and the second succeeds; lastSize is the buffer
    // size offered in the last one.
    EXPECT_EQ(FakeTable::Instance().Calls(&lastSize), 2u);
    // With room for a table that grows between two tries.
    EXPECT_GE(lastSize, IfTableSize(3000) + IfTableSize(3000) / 4);
}

TEST_F(RefreshCycleTest, HostileTablesAreClampedToTheBuffer)
{
    const struct {
        const char* what;
        FakeIfTableBehaviour how;
        std::size_t rows;
    } cases[] = {
        // Claims far more rows than the 441,184-byte buffer holds: only those that fit are read.
        {"row count beyond the buffer", {NO_ERROR, 0, 0xFFFFFFFFu},
         (441'184 - offsetof(MIB_IFTABLE, table)) / sizeof(MIB_IFROW)},
        // Asks for a smaller buffer than it was given: not believed, the read fails.
        {"insufficient but smaller", {ERROR_INSUFFICIENT_BUFFER, 16, 0}, 0},
        // Asks for an absurd size: not allocated.
        {"insufficient and absurd", {ERROR_INSUFFICIENT_BUFFER, 0xFFFFFFF0u, 0}, 0},
    };
    for (const auto& c : cases) {
        InterfaceRow row = MakeRow(1, "eth0", {}, 1, 1);
        // Far more than the address field holds. The length must be cut to the field's 8 bytes,
        // which is why the line checked below shows eight zero bytes.
        row.physicalAddressLength = 0xFFFFFFFFu;
        FakeTable::Instance().Set({row}, c.how);
        RunCycle();
        EXPECT_EQ(list.Count(), 5 * c.rows + 1) << c.what;
        if (c.rows != 0) {
            EXPECT_EQ(list.Get(1), "MAC-adress: 00-00-00-00-00-00-00-00") << c.what;
        }
        // A library that keeps answering "insufficient" must not keep the cycle asking forever.
        EXPECT_LE(FakeTable::Instance().Calls(), 4u) << c.what;
    }
}

// The loader's ways out, as the portable table of ways out runs them, with the loader's own words.
TEST_F(Cycle, TheLoadersWaysOutSayWhatTheSystemSaid)
{
    const std::string missing = vesparo::testing::BinDirectory() + "/fixtures/none/libvesparo-iftable.so";
    // The two cases end differently: a file that cannot be loaded stops the refreshing, while a
    // library that loads but lacks the function closes the program. Each message ends in a colon,
    // after which the loader's own text follows.
    const WayOut cases[] = {
        {.table = [&] { return LibraryInterfaceTable(missing); }, .end = CycleEnd::NoLibrary,
         .message = "refreshing stopped: cannot load the interface table library " + missing + ": ",
         .systemSays = "No such file"},
        {.table = [] { return LibraryInterfaceTable(FixtureLibrary("no-function")); }, .end = CycleEnd::NoFunction,
         .message = "closing: the interface table library has no GetIfTable: ",
         .systemSays = "undefined symbol: GetIfTable"},
    };
    for (const WayOut& c : cases)
        ExpectWayOut(c);
}

// The system loader looks up a name without a slash in its search path, where it could find some
// other file of that name. Such a path must therefore be refused before it reaches the loader.
TEST_F(RefreshCycleTest, RelativeLibraryPathIsNeverSearched)
{
    const struct {
        const char* path;
        const char* message;
    } cases[] = {
        // The program's own folder unknown: no name to show, and no gap where it would be.
        {"", "refreshing stopped: cannot load the interface table library: the program's own folder is unknown"},
        {"libvesparo-iftable.so",
         "refreshing stopped: cannot load the interface table library libvesparo-iftable.so: "
         "the program's own folder is unknown"},
    };
    for (const auto& c : cases) {
        // Set for each case, since the first one leaves the timer stopped and the second would
        // then pass without stopping it.
        timer.running = true;
        const CycleOutcome outcome = RunCycle(c.path);
        EXPECT_EQ(outcome.end, CycleEnd::NoLibrary) << c.path;
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_FALSE(timer.running) << c.path;
    }
}

TEST_F(RefreshCycleTest, RealLibraryFillsBlocksForEveryLink)
{
    // The machine's own links: whatever they are, every one gives a five-line block.
    CycleSources sources;
    sources.table = LibraryInterfaceTable(vesparo::testing::BinDirectory() + "/libvesparo-iftable.so");
    // Replaced so that the test writes no status file. The address query and the separators are
    // left as CycleSources provides them.
    sources.writeStatus = [](const DisplayList&, std::size_t) { return std::optional<std::string>(); };
    RefreshCycle cycle(list, timer, baseline, std::move(sources));
    const CycleOutcome outcome = cycle.Run();
    EXPECT_EQ(outcome.end, CycleEnd::Refreshed) << outcome.message;
    // One block and the address line are the least there can be, as lo is expected on every
    // machine.
    ASSERT_GE(list.Count(), 6u) << outcome.message;
    EXPECT_EQ((list.Count() - 1) % 5, 0u);
    EXPECT_EQ(list.Get(0), "Description: lo");
    EXPECT_EQ(list.Get(4), "-------------------------------------------------");
    EXPECT_NE(list.Get(list.Count() - 1).find("IP = \"localhost\", \n\r"), std::string::npos);
}
