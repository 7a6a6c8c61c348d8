// Reset mode over the real library: each interface counts from its own zero after a Reset.

#include <gtest/gtest.h>

#include "monitor/refresh_cycle.h"
#include "netquery/linux/interface_table.h"
#include "tests/support/fake_table.h"
#include "tests/support/line_list.h"
#include "tests/support/netns.h"
#include "tests/support/stand_in_timer.h"

using namespace vesparo;
using vesparo::testing::NetworkNamespace;

TEST(ResetInNamespace, EachLinkCountsFromItsOwnZero)
{
    VESPARO_ENTER_NAMESPACE(ns);
    for (const char* pair : {"a", "b"}) {
        const std::string p(pair);
        ns->Ip("link add name " + p + "1 type veth peer name " + p + "2");
        ns->Ip("link set " + p + "1 up");
        ns->Ip("link set " + p + "2 up");
    }
    LineList list;
    StandInTimer timer;
    BaselineState baseline;
    CycleSources sources;
    sources.table = LibraryInterfaceTable(vesparo::testing::BinDirectory() + "/libvesparo-iftable.so");
    sources.writeStatus = [](const DisplayList&, std::size_t) { return std::optional<std::string>(); };
    sources.separators = {".", ","};
    RefreshCycle cycle(list, timer, baseline, std::move(sources));
    // Every cycle must refresh: any other outcome fails the test with its message.
    auto refresh = [&] {
        const CycleOutcome outcome = cycle.Run();
        EXPECT_EQ(outcome.end, CycleEnd::Refreshed) << outcome.message;
    };

    // The In line of `link`, found by its description.
    auto in = [&](const std::string& link) {
        for (std::size_t i = 0; i + 2 < list.Count(); i += 5)
            if (list.Get(i) == "Description: " + link)
                return list.Get(i + 2);
        return std::string("no block for ") + link;
    };

    NetworkNamespace::SendBytes("a1", 1000);   // a2 receives 1000
    NetworkNamespace::SendBytes("a2", 3000);   // a1 receives 3000
    NetworkNamespace::SendBytes("b1", 5000);
    NetworkNamespace::SendBytes("b2", 200);
    refresh();
    EXPECT_EQ(in("a1"), "In (Byte): 2.93 KB");
    EXPECT_EQ(in("a2"), "In (Byte): 1,000.00 B");

    ToggleResetMode(baseline);
    refresh();
    for (const char* link : {"a1", "a2", "b1", "b2"})
        EXPECT_EQ(in(link), "In (Byte): 0.00 B") << link;
    NetworkNamespace::SendBytes("a1", 100);    // while the mode is on: follows along, still zero
    refresh();
    EXPECT_EQ(in("a2"), "In (Byte): 0.00 B");
    ToggleResetMode(baseline);

    NetworkNamespace::SendBytes("a1", 60);
    NetworkNamespace::SendBytes("b2", 2048);
    refresh();
    EXPECT_EQ(in("a1"), "In (Byte): 0.00 B");
    EXPECT_EQ(in("a2"), "In (Byte): 60.00 B");
    EXPECT_EQ(in("b1"), "In (Byte): 2.00 KB");
    EXPECT_EQ(in("b2"), "In (Byte): 0.00 B");
}
