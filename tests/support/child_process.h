#pragma once
// A process that test support forked itself: the only kind it ever signals or waits for.
// A failed fork (-1) holds no child, and a child forgets its pid once reaped, so no helper can
// signal every process (kill(-1) as root), its own process group (kill(0)), reap another
// helper's child (waitpid(-1)) or hit a stranger that was handed a reaped child's pid.

#include <chrono>
#include <optional>
#include <sys/types.h>

namespace vesparo::testing {

class ChildProcess {
public:
    ChildProcess() = default;
    // Takes what fork() returned in the parent.
    explicit ChildProcess(pid_t forked) : pid_(forked > 0 ? forked : 0) {}
    // Ends and reaps a child still held.
    ~ChildProcess() { End(); }
    ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = 0; }
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Forked and not yet reaped.
    bool held() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Sends `signal` while the child is held; false when it is not.
    bool Signal(int signal) const;
    // Its wait status once it has ended (it is reaped then); nullopt when it is still running
    // after `timeout`, or when no child is held.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();
    // SIGTERM, then SIGKILL when it is still there after `grace`; reaps it.
    void End(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    pid_t pid_ = 0;
};

}  // namespace vesparo::testing
