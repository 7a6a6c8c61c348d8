// The refresh cycle on any platform: a stand-in table behind the InterfaceTable seam, and the
// platform's own status file writer in a working directory of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "monitor/refresh_cycle.h"
#include "tests/support/line_list.h"

using namespace vesparo;
namespace fs = std::filesystem;

namespace {

// Rows held in memory, with a count of what the cycle asked of it.
class StandInTable final : public InterfaceTable {
public:
    const std::string& libraryName() const override { return library; }
    const std::string& functionName() const override { return function; }
    OpenResult Open() override
    {
        ++opens;
        bound = outcome == OpenOutcome::Bound;
        return {outcome, outcome == OpenOutcome::Bound ? "" : "not here"};
    }
    std::span<const InterfaceRow> Read() override
    {
        EXPECT_TRUE(bound);
        return rows;
    }
    void Close() override { bound = false; }

    std::string library = "table.dll";
    std::string function = "GetTable";
    OpenOutcome outcome = OpenOutcome::Bound;
    std::vector<InterfaceRow> rows;
    int opens = 0;
    bool bound = false;
};

struct StandInTimer final : RefreshTimer {
    void Stop() override { running = false; }
    void Start() override { running = true; }
    bool running = true;
};

InterfaceRow Row(std::uint32_t index, std::string_view description, std::uint64_t in, std::uint64_t out)
{
    InterfaceRow row;
    row.index = index;
    row.description = description;
    row.physicalAddressLength = 6;
    row.physicalAddress = {0x02, 0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(index)};
    row.inOctets = in;
    row.outOctets = out;
    return row;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Runs cycles in a fresh working directory, with the real status file writer.
class Cycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() /
                  ("vesparo-cycle-" + std::to_string(std::random_device{}()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
    }
    void TearDown() override
    {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

    CycleOutcome Run()
    {
        auto owned = std::make_unique<StandInTable>(table);
        StandInTable& used = *owned;
        CycleSources sources;
        sources.table = std::move(owned);
        sources.queryAddresses = [] { return std::vector<std::string>{"127.0.0.1", "192.0.2.7"}; };
        sources.separators = {".", ","};
        RefreshCycle cycle(list, timer, baseline, std::move(sources));   // owns the table
        const CycleOutcome outcome = cycle.Run();
        opens = used.opens;
        EXPECT_FALSE(used.bound) << "the table is released on every way out";
        EXPECT_EQ(list.openBatches(), 0);
        return outcome;
    }

    StandInTable table;
    LineList list;
    StandInTimer timer;
    BaselineState baseline;
    int opens = 0;
    fs::path previous_;
    fs::path folder_;
};

}  // namespace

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
    EXPECT_EQ(Read("Status.lx"),
              "In (Byte): 0.00 B\r\nOut (Byte): 0.00 B\r\nIn (Byte): 5.00 GB\r\nOut (Byte): 4.00 GB\r\n");

    // Reset: the In texts count from here on, the Out texts read the fixed zero.
    ToggleResetMode(baseline);
    Run();
    ToggleResetMode(baseline);
    table.rows[1].inOctets += 1536;
    Run();
    EXPECT_EQ(Read("Status.lx"),
              "In (Byte): 0.00 B\r\nOut (Byte): 0.00 B\r\nIn (Byte): 1.50 KB\r\nOut (Byte): 4.00 GB\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::current_path()), fs::directory_iterator()), 1);
}

TEST_F(Cycle, EachWayOutSaysWhatHappenedAndOnlyRefreshedStartsTheTimer)
{
    const struct {
        OpenOutcome open;
        bool statusInTheWay;
        CycleEnd end;
        std::string message;
    } cases[] = {
        {OpenOutcome::LibraryMissing, false, CycleEnd::NoLibrary,
         "refreshing stopped: cannot load the interface table library table.dll: not here"},
        {OpenOutcome::FunctionMissing, false, CycleEnd::NoFunction,
         "closing: the interface table library has no GetTable: not here"},
        {OpenOutcome::Bound, true, CycleEnd::StatusFileFailed, "Cannot write \"Status.lx\": replace: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        table.outcome = c.open;
        table.rows = {Row(1, "eth0", 1, 1)};
        if (c.statusInTheWay)
            fs::create_directory("Status.lx");
        const CycleOutcome outcome = Run();
        EXPECT_EQ(outcome.end, c.end);
        // The status file's reason ends in the system's own words.
        EXPECT_EQ(outcome.message.substr(0, c.message.size()), c.message);
        EXPECT_FALSE(timer.running);
        EXPECT_EQ(opens, 1);
        if (c.statusInTheWay) {
            EXPECT_TRUE(fs::is_directory("Status.lx"));
            fs::remove("Status.lx");
        } else {
            EXPECT_FALSE(fs::exists("Status.lx"));
        }
        EXPECT_TRUE(fs::is_empty(fs::current_path()));
        timer.running = true;
    }
}

TEST_F(Cycle, ResetModeDropsTheBaselineOfALinkTheTableNoLongerLists)
{
    ToggleResetMode(baseline);
    table.rows = {Row(1, "lo", 100, 0), Row(5, "gone", 500, 0)};
    ASSERT_EQ(Run().end, CycleEnd::Refreshed);
    table.rows = {Row(1, "lo", 120, 0)};
    ASSERT_EQ(Run().end, CycleEnd::Refreshed);
    EXPECT_EQ(baseline.InBaseline.size(), 1u);
    ToggleResetMode(baseline);
    table.rows = {Row(1, "lo", 150, 0), Row(5, "new", 600, 0)};
    ASSERT_EQ(Run().end, CycleEnd::Refreshed);
    EXPECT_EQ(list.lines().at(2), "In (Byte): 30.00 B");
    EXPECT_EQ(list.lines().at(7), "In (Byte): 600.00 B");
}

TEST_F(Cycle, AHeldStatusFileIsToldOnceAfterAHundredRefreshesInARowAndRefreshingGoesOn)
{
    table.rows = {Row(1, "eth0", 1, 1)};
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
            if (outcome.end == CycleEnd::StatusFileHeld) {
                EXPECT_EQ(outcome.message, "held or failed");
            }
        }
        return ends;
    };
    const auto told = [](const std::vector<CycleEnd>& ends) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < ends.size(); ++i)
            if (ends[i] != CycleEnd::Refreshed)
                at.push_back(i + 1);
        return at;
    };

    EXPECT_EQ(told(run(250)), std::vector<std::size_t>{kHeldRefreshesBeforeTelling});
    next = StatusFileEnd::Replaced;   // let go: the count starts again
    EXPECT_TRUE(told(run(1)).empty());
    next = StatusFileEnd::Held;
    EXPECT_EQ(told(run(kHeldRefreshesBeforeTelling)), std::vector<std::size_t>{kHeldRefreshesBeforeTelling});
    next = StatusFileEnd::Failed;
    EXPECT_EQ(run(1), std::vector<CycleEnd>{CycleEnd::StatusFileFailed});
}
