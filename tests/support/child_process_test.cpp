// The helpers that start processes: they signal and wait for their own children only.

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/xvfb.h"

using vesparo::testing::ChildProcess;
using vesparo::testing::VirtualDisplay;
using namespace std::chrono_literals;

TEST(ChildProcess, AFailedForkHoldsNoProcessToSignal)
{
    // fork() gives -1 when it fails, and kill(-1, ...) as root signals every process there is.
    ChildProcess failed(-1);
    // The constructor turns -1 into 0, so each call below stops at its check of the pid and no
    // system call is made with -1.
    EXPECT_FALSE(failed.held());
    EXPECT_FALSE(failed.Signal(0));
    EXPECT_FALSE(failed.Running());
    EXPECT_FALSE(failed.Wait(0ms).has_value());
    failed.End();
}

TEST(ChildProcess, AReapedChildIsNeverSignalledOrWaitedForAgain)
{
    // Another child of this process, which a wait for "any child" (pid -1 or 0) would take.
    const pid_t bystander = ::fork();
    ASSERT_GE(bystander, 0);
    if (bystander == 0) {
        ::pause();
        ::_exit(0);
    }
    const pid_t forked = ::fork();
    ASSERT_GE(forked, 0);
    if (forked == 0)
        ::_exit(3);
    ChildProcess child(forked);
    // The child exits by itself with 3, so this returns as soon as it is reaped, well before the
    // ten seconds.
    const auto status = child.Wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 3);
    EXPECT_FALSE(child.held());
    // Signal 0 only asks whether a process can be signalled. The answer is false because the pid
    // was forgotten, whoever may own that number now.
    EXPECT_FALSE(child.Signal(0));
    EXPECT_FALSE(child.Wait(100ms).has_value());
    child.End();

    int bystanderStatus = 0;
    // waitpid with WNOHANG gives 0 only for a child that is still running and not yet reaped,
    // which shows that the calls above left the bystander alone.
    EXPECT_EQ(::waitpid(bystander, &bystanderStatus, WNOHANG), 0) << "the other child was reaped or ended";
    ::kill(bystander, SIGKILL);
    ::waitpid(bystander, &bystanderStatus, 0);
}

TEST(ChildProcess, EndsAChildThatIgnoresSigterm)
{
    // The child writes a byte once it ignores SIGTERM. Without waiting for it, End() could send
    // the signal too early and the child would die without needing SIGKILL.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t forked = ::fork();
    ASSERT_GE(forked, 0);
    if (forked == 0) {
        ::signal(SIGTERM, SIG_IGN);
        (void)!::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ChildProcess child(forked);
    // SIGTERM has no effect, so the 200 ms run out and SIGKILL ends the child.
    child.End(200ms);
    EXPECT_FALSE(child.held());
    // -1 means this process has no such child left, so End() has reaped it and not merely killed
    // it.
    EXPECT_EQ(::waitpid(forked, nullptr, WNOHANG), -1) << "the child is still there to reap";
}

TEST(VirtualDisplay, ServersStartedTogetherGetDisplaysOfTheirOwn)
{
    if (std::system("command -v xdpyinfo >/dev/null") != 0)
        GTEST_SKIP() << "xdpyinfo is not installed";
    std::vector<std::string> whyNot(3);
    std::vector<std::unique_ptr<VirtualDisplay>> displays;
    for (std::string& why : whyNot) {
        // Each display stays in the vector, so the earlier servers are still running while the
        // next one picks its name.
        displays.push_back(std::make_unique<VirtualDisplay>(why));
        if (!displays.back()->running())
            GTEST_SKIP() << why;
    }
    std::set<std::string> names;
    for (const auto& display : displays) {
        names.insert(display->name());
        EXPECT_EQ(std::system(("xdpyinfo -display " + display->name() + " >/dev/null 2>&1").c_str()), 0)
            << display->name() << " does not answer";
    }
    // The set drops duplicates, so two servers sharing a name would leave it smaller than the
    // vector.
    EXPECT_EQ(names.size(), displays.size());
}
