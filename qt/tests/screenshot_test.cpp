// The real window under a virtual X server, photographed for people to look at.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/support/fake_table.h"
#include "tests/support/netns.h"
#include "tests/support/program.h"
#include "tests/support/xvfb.h"

using namespace std::chrono_literals;
using vesparo::testing::NetworkNamespace;
using vesparo::testing::Program;
namespace fs = std::filesystem;

// Gives the program a private network with known traffic and an X display of its own, waits until
// its status file reports that traffic, then crops the window out of a root-window dump into a
// PNG. The checks cover only that a picture was made; its looks are left to people.
TEST(Screenshot, RealWindowUnderXvfb)
{
    for (const char* tool : {"/usr/bin/xwd", "/usr/bin/convert"})
        if (!fs::exists(tool))
            GTEST_SKIP() << tool << " is not installed";
    VESPARO_ENTER_NAMESPACE(ns);
    ns->Ip("link set lo up");
    ns->Ip("link add name eth0 address 02:00:5e:10:00:01 type veth peer name eth1 address 02:00:5e:10:00:02");
    ns->Ip("link set eth0 up");
    // A veth end has carrier only while its peer is up too.
    ns->Ip("link set eth1 up");
    ns->Ip("link set dev eth1 alias uplink");
    ns->Ip("addr add 192.0.2.5/24 dev eth0");
    ns->Ip("addr add 198.51.100.2/24 dev eth1");
    // 1,572,941 bytes is 1.50007 when divided by 1024 twice, hence the "1.50 MB" awaited below.
    NetworkNamespace::SendBytes("eth0", 1536 * 1024 + 77);

    std::string whyNot;
    vesparo::testing::VirtualDisplay display(whyNot);
    if (!display.running())
        GTEST_SKIP() << whyNot;
    const std::string name = display.name();

    // Declared after the display, so destroyed before it.
    Program program;
    program.Start({{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", name}});
    ASSERT_TRUE(program.WaitForStatus([](auto& s) { return s && s->find("1.50 MB") != std::string::npos; }))
        << program.Stderr();
    std::this_thread::sleep_for(500ms);

    const fs::path folder = fs::path(vesparo::testing::BinDirectory()).parent_path() / "screenshots";
    fs::create_directories(folder);
    const fs::path picture = folder / "vesparo.png";
    // Otherwise an earlier run's picture could satisfy the checks below.
    fs::remove(picture);
    const std::string command = "xwd -root -silent -display " + name + " | convert xwd:- -crop 333x334+274+261 +repage " +
                                picture.string();
    // A pipeline's exit status is that of its last command, here convert.
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(program.Running());
    ASSERT_TRUE(fs::exists(picture));
    EXPECT_GT(fs::file_size(picture), 2000u);
    std::cout << "screenshot: " << picture << "\n";
}
