/*
 * Polls, signals and reaps one forked child, with pid_ as the only state: it goes back to 0 once
 * the child is reaped or moved away, and the other methods then do nothing.
 */
#include "tests/support/child_process.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace vesparo::testing {

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        End();
        pid_ = other.pid_;
        other.pid_ = 0;
    }
    return *this;
}

bool ChildProcess::Signal(int signal) const { return pid_ > 0 && ::kill(pid_, signal) == 0; }

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = 0;
            return status;
        }
        if (done < 0 && errno != EINTR) {
            pid_ = 0;   // not ours to wait for (someone else reaped it): never signal it again
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

bool ChildProcess::Running()
{
    if (pid_ <= 0)
        return false;
    // Even a zero timeout makes one waitpid call, so an ended child is reaped here and its status
    // is lost to later callers.
    Wait(std::chrono::milliseconds(0));
    return pid_ > 0;
}

void ChildProcess::End(std::chrono::milliseconds grace)
{
    // Wait() also gives nullopt when the child was reaped elsewhere, but pid_ is 0 then and the
    // SIGKILL is not sent.
    if (!Signal(SIGTERM) || !Wait(grace))
        if (Signal(SIGKILL))
            Wait(std::chrono::seconds(10));
}

}  // namespace vesparo::testing
