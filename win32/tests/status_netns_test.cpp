// The same links, the same Status.lx: the Windows build under Wine and the Linux program, in
// one network namespace whose links carry exact counts past 4 GiB.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/file_content.h"
#include "tests/support/netns.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/veth_pair.h"
#include "tests/support/wine.h"
#include "tests/support/xvfb.h"

using namespace std::chrono_literals;
using vesparo::testing::FileContent;
using vesparo::testing::NetworkNamespace;
using vesparo::testing::Program;
using vesparo::testing::TempDir;
using vesparo::testing::WineInNamespace;

namespace {

constexpr std::uint64_t GiB = 1ull << 30;

// lo (down: Wine talks to itself over loopback and would move its counters), the veth pair
// past 4 GiB both ways, and an ifb link; then what the Linux program writes for them.
std::string MakeLinksAndRunTheLinuxProgram(const NetworkNamespace& ns)
{
    vesparo::testing::MakeVethPair(ns);
    ns.Ip("link add name i1 type ifb");
    ns.Ip("addr add 10.1.0.1/24 dev va");
    NetworkNamespace::SendBytes("va", 5 * GiB + 123);
    NetworkNamespace::SendBytes("vb", 4 * GiB + 512 * (1ull << 20));

    Program linuxProgram;
    linuxProgram.Start();
    EXPECT_TRUE(linuxProgram.WaitForStatus([](const std::optional<std::string>& s) { return s.has_value(); }))
        << linuxProgram.Stderr();
    linuxProgram.Stop();
    const std::string written = linuxProgram.ReadStatus().value_or("(none)");
    EXPECT_EQ(written, vesparo::testing::PairStatus("4.50 GB", "5.00 GB", "5.00 GB", "4.50 GB") +
                           "In (Byte): 0.00 B\r\nOut (Byte): 0.00 B\r\n");
    return written;
}

}  // namespace

TEST(WindowsStatusFileInNamespace, TheCoresCycleWritesTheLinuxProgramsBytes)
{
    VESPARO_NEED_WINDOWS_PROGRAM(driver, "status_driver.exe");
    VESPARO_ENTER_NAMESPACE(ns);
    const std::string expected = MakeLinksAndRunTheLinuxProgram(*ns);

    TempDir work;
    const WineInNamespace wine(*ns);
    wine.Run(*driver, work.path());
    EXPECT_EQ(FileContent(work.path() / "Status.lx"), expected);
}

TEST(WindowsStatusFileInNamespace, TheWindowsProgramWritesTheLinuxProgramsBytes)
{
    VESPARO_NEED_WINDOWS_PROGRAM(program, "vesparo.exe");
    std::string noDisplay;
    const vesparo::testing::VirtualDisplay display(noDisplay);
    if (!display.running())
        GTEST_SKIP() << noDisplay;
    VESPARO_ENTER_NAMESPACE(ns);
    const std::string expected = MakeLinksAndRunTheLinuxProgram(*ns);

    TempDir work;
    const WineInNamespace wine(*ns);
    wine.Start(*program, work.path(), "DISPLAY=" + display.name());
    // The first cycle's file, and one a few cycles later: the same links, the same bytes.
    std::optional<std::string> written;
    for (auto waited = 0ms; !written && waited < 60s; waited += 100ms) {
        std::this_thread::sleep_for(100ms);
        written = FileContent(work.path() / "Status.lx");
    }
    EXPECT_EQ(written, expected) << wine.StartedOutput();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(FileContent(work.path() / "Status.lx"), expected);
}
