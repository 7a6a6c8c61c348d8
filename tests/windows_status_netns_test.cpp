// The same links, the same Status.lx: the Windows build under Wine and the Linux program, in
// one network namespace whose links carry exact counts past 4 GiB.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/netns.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/veth_pair.h"
#include "tests/support/wine.h"

using vesparo::testing::NetworkNamespace;
using vesparo::testing::Program;
using vesparo::testing::TempDir;
using vesparo::testing::WineInNamespace;

namespace {

constexpr std::uint64_t GiB = 1ull << 30;

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

TEST(WindowsStatusFileInNamespace, ByteForByteTheLinuxProgramsForTheSameLinks)
{
    VESPARO_NEED_WINDOWS_PROGRAM(driver, "status_driver.exe");
    VESPARO_ENTER_NAMESPACE(ns);
    // lo stays down: Wine talks to itself over loopback and would move its counters.
    vesparo::testing::MakeVethPair(*ns);
    ns->Ip("link add name i1 type ifb");
    ns->Ip("addr add 10.1.0.1/24 dev va");
    NetworkNamespace::SendBytes("va", 5 * GiB + 123);
    NetworkNamespace::SendBytes("vb", 4 * GiB + 512 * (1ull << 20));

    Program linuxProgram;
    linuxProgram.Start();
    ASSERT_TRUE(linuxProgram.WaitForStatus([](const std::optional<std::string>& s) { return s.has_value(); }))
        << linuxProgram.Stderr();
    linuxProgram.Stop();
    const std::string expected = *linuxProgram.ReadStatus();

    TempDir work;
    const WineInNamespace wine(*ns);
    wine.Run(*driver, work.path());
    EXPECT_EQ(ReadFile(work.path() / "Status.lx"), expected);
    // Both ends of the pair, past 4 GiB each way, and the other links.
    EXPECT_EQ(expected, vesparo::testing::PairStatus("4.50 GB", "5.00 GB", "5.00 GB", "4.50 GB") +
                            "In (Byte): 0.00 B\r\nOut (Byte): 0.00 B\r\n");
}
