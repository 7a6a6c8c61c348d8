// The real program as a process under what the field throws at it: links that come, go and
// change name while it runs, thousands of links, hundreds of addresses, odd bytes in names,
// counters past 4 GiB across a Reset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "tests/support/netns.h"
#include "tests/support/program.h"
#include "tests/support/screen_in_namespace.h"
#include "tests/support/veth_pair.h"
#include "tests/support/xvfb.h"

using namespace std::chrono_literals;
using vesparo::testing::NetworkNamespace;
using vesparo::testing::PairStatus;
using vesparo::testing::Program;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t GiB = 1ull << 30;

// A whole status file: In and Out lines in turn, each ending in CR LF. Returns the number of
// interfaces, or -1 when the content is not such a file.
long Interfaces(const std::optional<std::string>& content)
{
    if (!content)
        return -1;
    std::size_t start = 0;
    long lines = 0;
    while (start < content->size()) {
        const std::size_t end = content->find("\r\n", start);
        if (end == std::string::npos)
            return -1;
        const std::string line = content->substr(start, end - start);
        const char* label = lines % 2 == 0 ? "In (Byte): " : "Out (Byte): ";
        if (line.rfind(label, 0) != 0 || line.back() != 'B')
            return -1;
        ++lines;
        start = end + 2;
    }
    return lines % 2 == 0 ? lines / 2 : -1;
}

}  // namespace

TEST(Faults, LinksComeGoAndChangeNameWhileItRuns)
{
    VESPARO_ENTER_NAMESPACE(ns);
    Program program;
    program.Start();
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return Interfaces(s) == 1; }));

    int badReads = 0;
    // Each round adds two links, renames one and removes the two of the round before.
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> batch;
        const std::string r = std::to_string(round);
        batch.push_back("link add name c" + r + " type ifb");
        batch.push_back("link add name d" + r + " type ifb");
        batch.push_back("link set dev c" + r + " name renamed" + r);
        if (round > 0) {
            const std::string p = std::to_string(round - 1);
            batch.push_back("link del dev renamed" + p);
            batch.push_back("link del dev d" + p);
        }
        ns->IpBatch(batch);
        if (Interfaces(program.ReadStatus()) < 0)
            ++badReads;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(badReads, 0);
    EXPECT_TRUE(program.WaitForStatus([](auto& s) { return Interfaces(s) == 3; }))
        << program.ReadStatus().value_or("(none)");
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(program.OwnStderr(), "");
}

TEST(Faults, ThousandsOfLinksHundredsOfAddressesAndOddNames)
{
    VESPARO_ENTER_NAMESPACE(ns);
    constexpr int kLinks = 3000;
    std::vector<std::string> batch = vesparo::testing::IfbLinks("m", kLinks);
    for (int i = 0; i < 500; ++i)
        batch.push_back("addr add 10.9." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + "/32 dev m0");
    batch.push_back("link add name caf\xC3\xA9 type ifb");
    batch.push_back("link add name \xFF\xFE\x80 type ifb");
    batch.push_back("link set dev m1 alias " + std::string(127, 'a') + "\xC3\xA9" + std::string(126, 'z'));
    batch.push_back("link set dev m2 alias \x01\x7F\xFF");
    ns->IpBatch(batch);

    Program program;
    program.Start();
    EXPECT_TRUE(program.WaitForStatus([](auto& s) { return Interfaces(s) == kLinks + 3; }, 20s))
        << Interfaces(program.ReadStatus()) << program.Stderr();
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(program.OwnStderr(), "");
}

// The real window on a virtual X server, in a namespace of the test's own, with xdotool to
// act on it as a user would.
class FaultsOnScreen : public vesparo::testing::ScreenInNamespace {
protected:
    FaultsOnScreen() : ScreenInNamespace({"/usr/bin/xdotool"}) {}
};

TEST_F(FaultsOnScreen, CounterPast4GiBBeforeAndAfterAReset)
{
    vesparo::testing::MakeVethPair(*ns);

    auto is = [](const std::string& expected) {
        return [expected](const std::optional<std::string>& s) { return s && *s == expected; };
    };
    // The Reset button's middle, on a screen with no window manager: the window sits at 274, 261.
    const std::string click = "xdotool mousemove --sync 434 282 click 1";
    auto clickReset = [&] {
        ASSERT_EQ(std::system(("DISPLAY=" + display->name() + " " + click).c_str()), 0);
    };

    Program program;
    program.Start({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display->name()}});
    NetworkNamespace::SendBytes("va", 5 * GiB);
    ASSERT_TRUE(program.WaitForStatus(is(PairStatus("0.00 B", "5.00 GB", "5.00 GB", "0.00 B"))))
        << program.ReadStatus().value_or("(none)") << program.Stderr();

    clickReset();
    ASSERT_TRUE(program.WaitForStatus(is(PairStatus("0.00 B", "0,00 B", "0.00 B", "0,00 B", "0,00 B"))))
        << program.ReadStatus().value_or("(none)");
    NetworkNamespace::SendBytes("va", 1 * GiB);   // while the mode is on, still zero
    std::this_thread::sleep_for(300ms);
    clickReset();
    // The program takes the click in its own time, late on a busy machine: the traffic follows
    // once the list shows the mode off, or part of it would count from before the click.
    ASSERT_TRUE(program.WaitForStatus(is(PairStatus("0.00 B", "6.00 GB", "0.00 B", "0.00 B"))))
        << program.ReadStatus().value_or("(none)");

    NetworkNamespace::SendBytes("va", 5 * GiB);
    ASSERT_TRUE(program.WaitForStatus(is(PairStatus("0.00 B", "11.00 GB", "5.00 GB", "0.00 B"))))
        << program.ReadStatus().value_or("(none)");
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(program.OwnStderr(), "");
}

TEST_F(FaultsOnScreen, UnwritableStatusFileShowsOneErrorBoxInTheRealWindow)
{
    Program program;
    fs::create_directory(program.statusFile());
    program.Start({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display->name()}});
    // The window and the error box both carry the program's name as their title.
    auto windows = [&] {
        const std::string command = "DISPLAY=" + display->name() + " xdotool search --onlyvisible --name '^Vesparo$' 2>/dev/null";
        std::string listed;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
                listed += buffer;
            ::pclose(pipe);
        }
        return std::count(listed.begin(), listed.end(), '\n');
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (windows() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(windows(), 2);
    std::this_thread::sleep_for(1s);   // ten intervals: no second box, no further cycle
    EXPECT_EQ(windows(), 2);
    EXPECT_TRUE(program.Running());
    const std::string said = program.OwnStderr();
    EXPECT_EQ(said, "vesparo: Cannot write \"Status.lx\": replace: Is a directory (folder \"" +
                       fs::canonical(program.workingDirectory()).string() + "\")\n");
}
