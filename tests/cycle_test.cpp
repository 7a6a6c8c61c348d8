// The refresh cycle on any platform: a stand-in table behind the InterfaceTable seam, and the
// platform's own status file writer in a working directory of the test's own.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/cycle_fixture.h"
#include "tests/support/file_content.h"

using namespace vesparo;
using vesparo::testing::Cycle;
using vesparo::testing::FileContent;
using vesparo::testing::MakeRow;
using vesparo::testing::Row;
using vesparo::testing::WayOut;
namespace fs = std::filesystem;

// Runs whole refresh cycles through the fixture's table, timer, list and baseline, then checks the
// outcome returned, the lines shown, the status file and the timer. The baseline carries over from
// one run to the next, so the order of toggles, row changes and runs within a test decides the
// numbers expected. The last test builds a RefreshCycle of its own over the same fixture objects,
// with a writer whose result it sets between runs.
TEST_F(Cycle, RowsBecomeBlocksAndTheStatusFileHoldsTheirCounts)
{
    constexpr std::uint64_t GiB = 1ull << 30;
    table.rows = {Row(7, "lo", 0, 0), Row(2, "Ethernet caf\xC3\xA9", 5 * GiB + 123, 4 * GiB + 77)};
    const CycleOutcome outcome = Run();
    EXPECT_EQ(outcome.end, CycleEnd::Refreshed);
    EXPECT_EQ(outcome.message, "");
    EXPECT_TRUE(timer.running);
    const std::vector<std::string> lines = {
        "Description: lo",
        "MAC-adress: 02-00-00-00-00-07",
        "In (Byte): 0.00 B",
        "Out (Byte): 0.00 B",
        "-------------------------------------------------",
        "Description: Ethernet caf\xC3\xA9",
        "MAC-adress: 02-00-00-00-00-02",
        "In (Byte): 5.00 GB",
        "Out (Byte): 4.00 GB",
        "-------------------------------------------------",
        "IP = \"localhost\", \n\rIP = 192.0.2.7, \n\r",
    };
    EXPECT_EQ(list.lines(), lines);
    EXPECT_EQ(FileContent("Status.lx"),
              "In (Byte): 0.00 B\r\nOut (Byte): 0.00 B\r\nIn (Byte): 5.00 GB\r\nOut (Byte): 4.00 GB\r\n");

    // Reset: the In texts count from here on, the Out texts read the fixed zero.
    ToggleResetMode(baseline);
    Run();
    ToggleResetMode(baseline);
    table.rows[1].inOctets += 1536;
    Run();
    EXPECT_EQ(FileContent("Status.lx"),
              "In (Byte): 0.00 B\r\nOut (Byte): 0.00 B\r\nIn (Byte): 1.50 KB\r\nOut (Byte): 4.00 GB\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::current_path()), fs::directory_iterator()), 1);
}

TEST_F(Cycle, EachWayOutSaysWhatHappenedAndOnlyRefreshedStartsTheTimer)
{
    // A link's block takes five lines and the addresses one more, so 6 is what a single link
    // gives: the list is already filled when writing the status file fails.
    const WayOut cases[] = {
        {.open = OpenOutcome::LibraryMissing, .end = CycleEnd::NoLibrary,
         .message = "refreshing stopped: cannot load the interface table library table.dll: not here"},
        {.open = OpenOutcome::FunctionMissing, .end = CycleEnd::NoFunction,
         .message = "closing: the interface table library has no GetTable: not here"},
        {.statusInTheWay = true, .end = CycleEnd::StatusFileFailed,
         .message = "Cannot write \"Status.lx\": replace: ", .lines = 6},
    };
    for (const WayOut& c : cases)
        ExpectWayOut(c);
}

TEST_F(Cycle, ResetModeDropsTheBaselineOfALinkTheTableNoLongerLists)
{
    ToggleResetMode(baseline);
    table.rows = {Row(1, "lo", 100, 0), Row(5, "gone", 500, 0)};
    ASSERT_EQ(Run().end, CycleEnd::Refreshed);
    // Reset mode is still on, so this run moves the baseline of link 1 from 100 to 120 and drops
    // the entry of link 5.
    table.rows = {Row(1, "lo", 120, 0)};
    ASSERT_EQ(Run().end, CycleEnd::Refreshed);
    EXPECT_EQ(baseline.InBaseline.size(), 1u);
    ToggleResetMode(baseline);
    // Index 5 is back as another link. A leftover baseline of 500 would make it read 100.00 B;
    // with none its whole count shows, while link 1 reads 150 - 120 = 30.
    table.rows = {Row(1, "lo", 150, 0), Row(5, "new", 600, 0)};
    ASSERT_EQ(Run().end, CycleEnd::Refreshed);
    // Blocks are five lines long with the In text third, so the two links have theirs at 2 and 5 +
    // 2 = 7.
    EXPECT_EQ(list.lines().at(2), "In (Byte): 30.00 B");
    EXPECT_EQ(list.lines().at(7), "In (Byte): 600.00 B");
}

TEST_F(Cycle, AHeldStatusFileIsToldOnceAfterAHundredRefreshesInARowAndRefreshingGoesOn)
{
    table.rows = {Row(1, "eth0", 1, 1)};
    // The writer below holds a reference to this, so an assignment between runs changes what the
    // same cycle meets next and its count of held files is kept.
    StatusFileEnd next = StatusFileEnd::Held;
    CycleSources sources;
    sources.table = std::make_unique<StandInTable>(table);
    sources.queryAddresses = [] { return std::vector<std::string>{}; };
    sources.writeStatus = [&next](const DisplayList&, std::size_t) {
        return StatusFileResult{next, next == StatusFileEnd::Replaced ? "" : "held or failed"};
    };
    RefreshCycle cycle(list, timer, baseline, std::move(sources));
    // The outcomes of `count` cycles in a row; the timer runs after each one that is not a failure.
    const auto run = [&](int count) {
        std::vector<CycleEnd> ends;
        for (int i = 0; i < count; ++i) {
            const CycleOutcome outcome = cycle.Run();
            ends.push_back(outcome.end);
            EXPECT_EQ(timer.running, outcome.end != CycleEnd::StatusFileFailed);
            // A held or failed file's reason is the writer's own.
            if (outcome.end != CycleEnd::Refreshed) {
                EXPECT_EQ(outcome.message, "held or failed");
            }
        }
        return ends;
    };
    // The positions, counted from 1, of the cycles that did not end as Refreshed: if only the
    // third of three did not, the result is {3}.
    const auto told = [](const std::vector<CycleEnd>& ends) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < ends.size(); ++i)
            if (ends[i] != CycleEnd::Refreshed)
                at.push_back(i + 1);
        return at;
    };

    // 250 is more than twice the hundred, so a count that began again after telling would give a
    // second position at 200.
    EXPECT_EQ(told(run(250)), std::vector<std::size_t>{kHeldRefreshesBeforeTelling});
    next = StatusFileEnd::Replaced;   // let go: the count starts again
    EXPECT_TRUE(told(run(1)).empty());
    next = StatusFileEnd::Held;
    // Exactly as many held cycles as the limit: the telling falls on the last one, so the 250
    // before no longer count.
    EXPECT_EQ(told(run(kHeldRefreshesBeforeTelling)), std::vector<std::size_t>{kHeldRefreshesBeforeTelling});
    next = StatusFileEnd::Failed;
    // A failure is not counted up as a held file is: the first one ends the cycle as
    // StatusFileFailed, and the check in `run` expects the timer stopped.
    EXPECT_EQ(run(1), std::vector<CycleEnd>{CycleEnd::StatusFileFailed});
}

// What the lists' "Copy hardware address" copies: the address of the block a line is in, by the
// line's place alone, so that an alias forging a block's lines forges no address, and nothing
// from the address line.
TEST_F(Cycle, EachLineOfABlockGivesItsInterfacesHardwareAddress)
{
    table.rows = {Row(7, "lo", 0, 0), MakeRow(3, "tun0", {}, 0, 0),
                  Row(2, "eth0 (x)\n\rMAC-adress: 66-66-66-66-66-66", 1, 2)};
    Run();
    ASSERT_EQ(list.Count(), 16u);
    const std::vector<std::string_view> expected = {
        "02-00-00-00-00-07", "02-00-00-00-00-07", "02-00-00-00-00-07", "02-00-00-00-00-07", "02-00-00-00-00-07",
        "00-00-00-00-00-00", "00-00-00-00-00-00", "00-00-00-00-00-00", "00-00-00-00-00-00", "00-00-00-00-00-00",
        "02-00-00-00-00-02", "02-00-00-00-00-02", "02-00-00-00-00-02", "02-00-00-00-00-02", "02-00-00-00-00-02",
        "",   // the address line
        "",   // and past the end
    };
    for (std::size_t line = 0; line < expected.size(); ++line)
        EXPECT_EQ(HardwareAddressOfLine(list, line), expected[line]) << "line " << line;

    // A cycle cut short before the address line still has whole blocks only.
    list.Clear();
    list.Add("Description: eth1");
    list.Add("MAC-adress: 02-00-00-00-00-09");
    EXPECT_EQ(HardwareAddressOfLine(list, 0), "");
}
