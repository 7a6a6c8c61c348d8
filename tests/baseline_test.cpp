#include <gtest/gtest.h>

#include <map>

#include "monitor/baseline.h"
#include "text/byte_count.h"

using namespace vesparo;

namespace {

constexpr std::uint64_t GiB = 1ull << 30;

// Runs the baseline rule over one cycle's rows (index → received bytes), ends the cycle as the
// refresh cycle does, and returns the In and Out texts as the list would show them.
class BaselineTest : public ::testing::Test {
protected:
    struct Texts {
        std::string in;
        std::string out;
    };

    std::map<std::uint32_t, Texts> Cycle(const std::map<std::uint32_t, std::uint64_t>& received,
                                         std::uint64_t sent = 2048)
    {
        std::map<std::uint32_t, Texts> shown;
        for (const auto& [index, count] : received) {
            Texts texts;
            FormatByteCount(count, separators, texts.in);
            FormatByteCount(sent, separators, texts.out);
            ApplyBaseline(state, index, count, texts.in, texts.out, separators);
            shown[index] = texts;
        }
        EndBaselineCycle(state);
        return shown;
    }

    std::string Bytes(std::uint64_t count) const
    {
        std::string text;
        FormatByteCount(count, separators, text);
        return text;
    }

    BaselineState state;
    NumberSeparators separators{".", ","};
};

}  // namespace

TEST_F(BaselineTest, NoClickShowsRawCounts)
{
    const auto shown = Cycle({{1, 1536}, {2, 5 * GiB}});
    EXPECT_EQ(shown.at(1).in, "1.50 KB");
    EXPECT_EQ(shown.at(2).in, "5.00 GB");
    EXPECT_EQ(shown.at(2).out, "2.00 KB");
    EXPECT_TRUE(state.InBaseline.empty());
}

TEST_F(BaselineTest, ResetModeShowsZerosOutTextFixedWhateverTheLocale)
{
    for (const NumberSeparators& locale : {NumberSeparators{".", ","}, NumberSeparators{",", "."}}) {
        separators = locale;
        state = {};
        ToggleResetMode(state);
        const auto shown = Cycle({{1, 100}, {2, 7 * GiB}});
        for (const auto& [index, texts] : shown) {
            EXPECT_EQ(texts.in, Bytes(0));
            EXPECT_EQ(texts.out, "0,00 B");
        }
        EXPECT_EQ(state.InBaseline.at(1).received, 100u);
        EXPECT_EQ(state.InBaseline.at(2).received, 7 * GiB);
    }
}

TEST_F(BaselineTest, AfterTwoClicksEachInterfaceCountsFromItsOwnZero)
{
    Cycle({{1, 1000}, {2, 50}});
    ToggleResetMode(state);
    Cycle({{1, 1000}, {2, 50}});
    Cycle({{1, 1200}, {2, 60}});       // baselines follow while the mode is on
    ToggleResetMode(state);
    const auto shown = Cycle({{1, 1300}, {2, 60 + 5 * GiB}, {3, 4096}});
    EXPECT_EQ(shown.at(1).in, "100.00 B");
    EXPECT_EQ(shown.at(2).in, "5.00 GB");      // past 4 GiB after the Reset
    EXPECT_EQ(shown.at(3).in, "4.00 KB");      // never seen in the mode: its raw count
    EXPECT_EQ(shown.at(1).out, "2.00 KB");     // sent counts have no baseline
}

TEST_F(BaselineTest, TwoClicksBetweenCyclesMoveNothing)
{
    ToggleResetMode(state);
    Cycle({{1, 500}});
    ToggleResetMode(state);
    ToggleResetMode(state);
    ToggleResetMode(state);
    EXPECT_FALSE(state.ResetMode);
    EXPECT_EQ(state.InBaseline.at(1).received, 500u);
    EXPECT_EQ(Cycle({{1, 800}}).at(1).in, "300.00 B");
}

TEST_F(BaselineTest, CounterThatStartsAgainDropsItsBaseline)
{
    ToggleResetMode(state);
    Cycle({{1, 10'000}});
    ToggleResetMode(state);
    EXPECT_EQ(Cycle({{1, 300}}).at(1).in, "300.00 B");
    EXPECT_EQ(state.InBaseline.at(1).received, 0u);
    EXPECT_EQ(Cycle({{1, 400}}).at(1).in, "400.00 B");
}

TEST_F(BaselineTest, AnEmptyTableKeepsEveryBaselineAndAnUnlistedInterfaceLosesItsOwn)
{
    ToggleResetMode(state);
    Cycle({{1, 700}, {2, 900}});
    Cycle({});                         // a table that could not be read
    EXPECT_EQ(state.InBaseline.size(), 2u);
    Cycle({{2, 950}});                 // interface 1 is gone
    ToggleResetMode(state);
    const auto shown = Cycle({{1, 720}, {2, 1000}});
    EXPECT_EQ(shown.at(1).in, "720.00 B");   // back under the same index: a new interface
    EXPECT_EQ(shown.at(2).in, "50.00 B");
    Cycle({{1, 730}});                 // and out of Reset mode too
    EXPECT_EQ(Cycle({{2, 1100}}).at(2).in, "1.07 KB");
}

TEST_F(BaselineTest, LinksThatComeAndGoLeaveNoBaselines)
{
    ToggleResetMode(state);
    for (std::uint32_t index = 10; index < 2010; ++index)
        Cycle({{1, 100}, {index, index}, {index + 1, 5}});
    EXPECT_EQ(state.InBaseline.size(), 3u);
    ToggleResetMode(state);
    Cycle({{1, 300}});
    ASSERT_EQ(state.InBaseline.size(), 1u);
    EXPECT_EQ(state.InBaseline.at(1).received, 100u);
}
