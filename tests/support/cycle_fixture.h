#pragma once
// The refresh cycle run in a fresh working directory of the test's own, over a stand-in table
// or a table of the test's choosing, with the platform's real status file writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "monitor/refresh_cycle.h"
#include "tests/support/interface_row.h"
#include "tests/support/line_list.h"
#include "tests/support/stand_in_table.h"
#include "tests/support/stand_in_timer.h"

namespace vesparo::testing {

// A row of the stand-in table; its hardware address ends in its index.
inline InterfaceRow Row(std::uint32_t index, std::string_view description, std::uint64_t in, std::uint64_t out)
{
    return MakeRow(index, description, {0x02, 0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(index)}, in, out);
}

// A way out of the cycle other than a refresh, and what the cycle must say and leave behind.
struct WayOut {
    // The table to run over; empty for the stand-in, opening with `open`.
    std::function<std::unique_ptr<InterfaceTable>()> table = {};
    OpenOutcome open = OpenOutcome::Bound;
    bool statusInTheWay = false;   // a folder named Status.lx
    CycleEnd end = CycleEnd::Refreshed;
    std::string message = {};       // how the message starts
    std::string systemSays = {};    // what the message holds of the system's own words, if anything
    std::size_t lines = 0;          // the lines the list is left with
};

class Cycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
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
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

    // One cycle over `over`, or over a copy of `table` when none is given.
    CycleOutcome Run(std::unique_ptr<InterfaceTable> over = nullptr)
    {
        StandInTable* used = nullptr;
        if (over == nullptr) {
            auto copy = std::make_unique<StandInTable>(table);
            used = copy.get();
            over = std::move(copy);
        }
        CycleSources sources;
        sources.table = std::move(over);
        sources.queryAddresses = [] { return std::vector<std::string>{"127.0.0.1", "192.0.2.7"}; };
        sources.separators = {".", ","};
        RefreshCycle cycle(list, timer, baseline, std::move(sources));   // owns the table
        const CycleOutcome outcome = cycle.Run();
        if (used != nullptr) {
            opens = used->opens;
            EXPECT_FALSE(used->bound) << "the table is released on every way out";
        }
        EXPECT_EQ(list.OpenBatches(), 0);
        return outcome;
    }

    // Runs the cycle to `way` over one row, from a list that holds a line of an earlier cycle.
    void ExpectWayOut(const WayOut& way)
    {
        namespace fs = std::filesystem;
        SCOPED_TRACE(way.message);
        table.outcome = way.open;
        table.rows = {Row(1, "eth0", 1, 1)};
        if (way.statusInTheWay)
            fs::create_directory("Status.lx");
        list.Add("left over");
        const CycleOutcome outcome = Run(way.table ? way.table() : nullptr);
        EXPECT_EQ(outcome.end, way.end);
        // The status file's reason ends in the system's own words.
        EXPECT_EQ(outcome.message.substr(0, way.message.size()), way.message);
        EXPECT_NE(outcome.message.find(way.systemSays), std::string::npos) << outcome.message;
        EXPECT_EQ(std::count(outcome.message.begin(), outcome.message.end(), '\n'), 0)
            << "one line: the front end ends it";
        EXPECT_EQ(list.Count(), way.lines);
        EXPECT_FALSE(timer.running);
        if (!way.table) {
            EXPECT_EQ(opens, 1);
        }
        if (way.statusInTheWay) {
            EXPECT_TRUE(fs::is_directory("Status.lx"));
            fs::remove("Status.lx");
        } else {
            EXPECT_FALSE(fs::exists("Status.lx"));
        }
        EXPECT_TRUE(fs::is_empty(fs::current_path()));
        timer.running = true;
    }

    StandInTable table;
    LineList list;
    StandInTimer timer;
    BaselineState baseline;
    int opens = 0;   // of the stand-in, in the last cycle over it

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

}  // namespace vesparo::testing
